// The socket side of the virtual link: the private directory, the listening
// socket file and the hello that hands a host its output channel.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/linux/unique_fd.h"

namespace scanwire::sim {

using platform::linux_os::UniqueFd;

// Creates the directory (mode 0700) when it is missing. An existing one must
// be a real directory of ours that no one else may enter; it is never
// repaired, since fixing someone else's planted directory would hand them
// our sockets. Throws std::runtime_error naming the fault.
void EnsurePrivateDirectory(const std::string& directory);

struct Listener {
    UniqueFd fd;
    // Which file we bound, so that we never unlink a successor's socket
    // that took over the same path.
    dev_t device = 0;
    ino_t inode = 0;
};

// Replaces whatever is left at path with a listening SOCK_SEQPACKET socket.
// Throws std::runtime_error naming the failing step.
Listener Listen(const std::string& path);

// Unlinks path if it is still the file this listener bound.
void RemoveSocketFile(const std::string& path, const Listener& listener);

// Same user as us, or root: the directory keeps others out, this is the
// second lock in case its mode was loosened after we checked it.
bool PeerAllowed(int connection);

// One packet: the magic, then the descriptor, with channelEnd attached.
bool SendHello(int connection, std::span<const std::uint8_t> descriptor, int channelEnd);

}  // namespace scanwire::sim
