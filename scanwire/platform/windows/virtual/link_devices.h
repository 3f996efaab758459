// The host's end of the virtual link: virtual scanners, which another
// process of the same user presents over named pipes (virtual-scanner/),
// listed after the HID interfaces and opened as devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

// The user's virtual scanners, by their input pipes' names, in name order,
// with the IDs the names carry.
std::vector<ListedInterface> ListVirtualScanners();
// The scanner a marker called `tail` names, for the user whose SID text is `sid`.
ListedInterface ListedVirtualScanner(const std::string& sid, const std::string& tail);

// Opens the input pipe, checks its server, takes the hello, then opens the
// output pipe; on failure, why (gone, a stranger, no hello in time, its
// pipes held by another host, woken). `wait` bounds the waits for the hello
// and the output pipe, and ends them early.
OpenResult OpenVirtualScanner(const std::string& name, const OpenWait& wait);

}  // namespace scanwire::platform::windows_os
