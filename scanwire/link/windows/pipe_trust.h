// Which process at the other end of a virtual scanner's pipe is trusted:
// only our own user's, as the Linux link's peer credentials decide. The
// pipes' DACL keeps other users from opening or creating them; this check
// keeps a host from talking to a pipe another user created first under our
// scanner's name.
#pragma once

#include <windows.h>

#include "link/windows/user_sid.h"

namespace scanwire::link {

// True when `peer` is the same user as `us`; both must be valid SIDs.
bool IsTrustedPeer(const SidBytes& peer, const SidBytes& us);

// The server (host side) or the client (scanner side) of a connected pipe
// runs as our user.
bool PipeServerIsTrusted(HANDLE pipe);
bool PipeClientIsTrusted(HANDLE pipe);

// A security descriptor that grants the current user and SYSTEM full access
// and nobody else any: the scanners' pipes are made with it.
class OwnerOnlySecurity {
public:
    // Throws std::runtime_error when it cannot be built.
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace scanwire::link
