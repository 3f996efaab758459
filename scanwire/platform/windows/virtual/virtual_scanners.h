// Virtual scanners: devices another process of the same user presents over
// named pipes, found after the HID interfaces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

// The user's virtual scanners, by the path text discovery matches, in name
// order.
std::vector<std::string> ListVirtualScanners();

// Empty when the scanner cannot be opened (gone, a stranger, no hello).
std::unique_ptr<Device> OpenVirtualScanner(const std::string& name);

}  // namespace scanwire::platform::windows_os
