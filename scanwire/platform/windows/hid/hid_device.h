// A HID interface opened for overlapped I/O through the Windows HID class
// driver: one ReadFile or WriteFile moves one whole report, report ID first
// (0 for a device that numbers none).
#pragma once

#include <memory>

#include "os/windows/unique_handle.h"
#include "platform/platform.h"

namespace scanwire::platform::windows_os {

// The device on `handle`, opened with FILE_FLAG_OVERLAPPED; its report
// lengths, and a point-of-sale scanner's scanned-data report, are read here,
// from the HID parser's capabilities. Empty when the system refuses the
// event a read needs.
std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle);

// The device on an overlapped `handle` whose lengths are known already (empty:
// could not be read), such as a stand-in that moves one report per message.
std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle, std::optional<ReportLengths> lengths,
                                      std::optional<PosScanLayout> posScan = std::nullopt);

}  // namespace scanwire::platform::windows_os
