// The scanner's listening socket file in the private directory.
#pragma once

#include <sys/types.h>

#include <string>

#include "os/linux/unique_fd.h"

namespace scanwire::sim {

using os::UniqueFd;

struct Listener {
    UniqueFd fd;
    // Which file we bound, so that we never unlink a successor's socket
    // that took over the same path.
    dev_t device = 0;
    ino_t inode = 0;
};

// A listening SOCK_SEQPACKET socket at path, where nothing may be: what a
// dead simulator left is RemoveStaleSockets' to clear, anything else is
// not ours to remove. Throws std::runtime_error naming the failing step.
Listener Listen(const std::string& path);

// Unlinks path if it is still the file this listener bound.
void RemoveSocketFile(const std::string& path, const Listener& listener);

}  // namespace scanwire::sim
