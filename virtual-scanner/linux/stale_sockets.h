// Socket files that simulators which died without cleaning up (SIGKILL, a
// crash) left in the per-user directory: every host's discovery would keep
// listing them and failing to open them.
#pragma once

#include <string>

namespace scanwire::sim {

// Removes the socket files in `directory` that are ours (our user's
// sockets) and that no socket is bound to any more, so that nothing listens
// on them; one a simulator has bound and not yet made listen counts as
// live. Every other file stays, and all do when the kernel's socket table
// cannot be read.
void RemoveStaleSockets(const std::string& directory);

}  // namespace scanwire::sim
