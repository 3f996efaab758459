#include "platform/windows/virtual/virtual_scanners.h"

namespace scanwire::platform::windows_os {

// Not yet: named-pipe scanners land next.
std::vector<std::string> ListVirtualScanners() { return {}; }

std::unique_ptr<Device> OpenVirtualScanner(const std::string&) { return nullptr; }

}  // namespace scanwire::platform::windows_os
