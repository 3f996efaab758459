// Virtual scanners: devices another process of the same user presents on the
// virtual link, found after the hidraw nodes.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// The directory is ours only when it is a real directory that `uid` owns and
// nobody else may enter; in any other, a socket could be anybody's.
bool IsPrivateDirectory(const struct stat& info, uid_t uid);

// Only our own user's or root's scanner is trusted.
bool IsTrustedPeer(uid_t peer, uid_t us);

// The sockets in the user's directory, in name order; none when the
// directory is missing or not private.
std::vector<std::string> ListVirtualScanners();

// Connects, checks the peer and takes the hello; empty when the scanner
// cannot be opened (no process behind the socket, a stranger, no hello).
std::unique_ptr<Device> OpenVirtualScanner(const std::string& socketPath);

}  // namespace scanwire::platform::linux_os
