#include "link/linux/peer_trust.h"

#include <sys/socket.h>
#include <unistd.h>

namespace scanwire::link {

bool IsTrustedPeer(uid_t peer, uid_t us) { return peer == us || peer == 0; }

bool PeerIsTrusted(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return IsTrustedPeer(peer.uid, ::geteuid());
}

}  // namespace scanwire::link
