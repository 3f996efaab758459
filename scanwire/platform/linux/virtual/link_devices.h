// The host's end of the virtual link: virtual scanners, which another
// process of the same user presents (virtual-scanner/), listed after the
// hidraw nodes and opened as devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/linux/unique_fd.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// The scanners' sockets in the user's private directory, in name order,
// with the IDs their names carry.
std::vector<ListedInterface> ListVirtualScanners();
// The scanner at that socket, with the IDs its name carries.
ListedInterface ListedVirtualScanner(std::string socketPath);

// Connects, checks the peer and takes the hello, waiting for it as `wait`
// says; on failure, why (no process behind the socket, a stranger, no hello
// in time, woken).
OpenResult OpenVirtualScanner(const std::string& socketPath, const OpenWait& wait);

// The device on a connection whose hello is taken: `lengths` and, for a
// point-of-sale scanner, `posScan` from its descriptor (empty: unreadable),
// output reports on `outputChannel`.
std::unique_ptr<Device> MakeVirtualScannerDevice(os::UniqueFd connection, std::optional<ReportLengths> lengths,
                                                 os::UniqueFd outputChannel,
                                                 std::optional<PosScanLayout> posScan = std::nullopt);

}  // namespace scanwire::platform::linux_os
