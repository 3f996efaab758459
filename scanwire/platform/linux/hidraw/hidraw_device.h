// A real scanner through the kernel's hidraw driver.
#pragma once

#include <memory>

#include "os/linux/unique_fd.h"
#include "platform/linux/hidraw/hidraw_nodes.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// Opens the node for reading and writing and reads its report lengths from
// its report descriptor; on failure, why, with the system's own words.
OpenResult OpenHidraw(const HidrawNode& node);

// What sysfs tells of the node without opening it.
InterfaceDetails DescribeHidraw(const HidrawNode& node);

// The device on an open node whose descriptor gave `lengths` (empty: could
// not be read) and, for a point-of-sale scanner, `posScan`.
std::unique_ptr<Device> MakeHidrawDevice(os::UniqueFd fd, std::optional<ReportLengths> lengths,
                                         std::optional<PosScanLayout> posScan = std::nullopt);

}  // namespace scanwire::platform::linux_os
