// The host's end of the virtual link: virtual scanners, which another
// process of the same user presents over named pipes (virtual-scanner/),
// listed after the HID interfaces and opened as devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

// The user's virtual scanners, by the path text discovery matches (their
// input pipes' names), in name order.
std::vector<std::string> ListVirtualScanners();

// Opens the input pipe, checks its server, takes the hello, then opens the
// output pipe; empty when the scanner cannot be opened (gone, a stranger, no
// hello in time, its pipes held by another host, woken). `wait` bounds the
// waits for the hello and the output pipe, and ends them early.
std::unique_ptr<Device> OpenVirtualScanner(const std::string& name, const OpenWait& wait);

}  // namespace scanwire::platform::windows_os
