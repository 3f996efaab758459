// Where a user's virtual scanners live on Linux: one socket each in a fixed
// per-user directory that only its owner may use.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace scanwire::link {

// e.g. /tmp/scanwire-1000.
std::string ScannerDirectory(uid_t uid);

// The directory is ours only when it is a real directory that `uid` owns and
// nobody else may enter; in any other, a socket could be anybody's.
bool IsPrivateDirectory(const struct stat& info, uid_t uid);

// Creates the effective user's directory (mode 0700) when it is missing. An
// existing one must be private; it is never repaired, since fixing someone
// else's planted directory would hand them our sockets. Throws
// std::runtime_error naming the fault.
void EnsurePrivateDirectory(const std::string& directory);

// The sockets in the effective user's directory, in name order; none when
// the directory is missing or not private.
std::vector<std::string> ListScannerSockets();

}  // namespace scanwire::link
