// Which process at the other end of a virtual link is trusted: our own
// user's or root's. The private directory keeps others out; this is the
// second lock, in case its mode was loosened after it was checked.
#pragma once

#include <sys/types.h>

namespace scanwire::link {

bool IsTrustedPeer(uid_t peer, uid_t us);

// The peer of a connected local socket, by its credentials.
bool PeerIsTrusted(int connection);

}  // namespace scanwire::link
