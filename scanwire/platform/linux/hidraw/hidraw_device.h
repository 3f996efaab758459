// A real scanner through the kernel's hidraw driver.
#pragma once

#include <memory>

#include "descriptor/report_descriptor.h"
#include "os/linux/unique_fd.h"
#include "platform/linux/hidraw/hidraw_nodes.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// Opens the node for reading and writing and reads its report lengths from
// its report descriptor; empty when the node cannot be opened.
std::unique_ptr<Device> OpenHidraw(const HidrawNode& node);

// The device on an open node whose descriptor gave `lengths` (empty: could
// not be read).
std::unique_ptr<Device> MakeHidrawDevice(os::UniqueFd fd, std::optional<ReportLengths> lengths);

}  // namespace scanwire::platform::linux_os
