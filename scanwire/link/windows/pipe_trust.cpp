#include "link/windows/pipe_trust.h"

#include <sddl.h>

#include <stdexcept>
#include <string>

#include "os/windows/wide_text.h"

namespace scanwire::link {

namespace {

using os::Widen;

bool IsSid(const SidBytes& sid) {
    return sid.size() >= sizeof(SID) - sizeof(DWORD) && ::IsValidSid(const_cast<BYTE*>(sid.data())) &&
           ::GetLengthSid(const_cast<BYTE*>(sid.data())) <= sid.size();
}

bool ProcessIsOurUser(DWORD processId) {
    const auto peer = ProcessUserSid(processId);
    const auto us = ProcessUserSid(::GetCurrentProcess());
    return peer && us && IsTrustedPeer(*peer, *us);
}

}  // namespace

bool IsTrustedPeer(const SidBytes& peer, const SidBytes& us) {
    return IsSid(peer) && IsSid(us) &&
           ::EqualSid(const_cast<BYTE*>(peer.data()), const_cast<BYTE*>(us.data()));
}

bool PipeServerIsTrusted(HANDLE pipe) {
    ULONG server = 0;
    return ::GetNamedPipeServerProcessId(pipe, &server) && ProcessIsOurUser(server);
}

bool PipeClientIsTrusted(HANDLE pipe) {
    ULONG client = 0;
    return ::GetNamedPipeClientProcessId(pipe, &client) && ProcessIsOurUser(client);
}

OwnerOnlySecurity::OwnerOnlySecurity() {
    const std::string sid = CurrentUserSidText();
    if (sid.empty()) throw std::runtime_error("cannot read this process's user SID");
    // Protected (P): nothing inherited; generic all to the user and SYSTEM.
    const std::wstring text = Widen("D:P(A;;GA;;;" + sid + ")(A;;GA;;;SY)");
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                nullptr)) {
        throw std::runtime_error("cannot build the pipes' security descriptor (error " +
                                 std::to_string(::GetLastError()) + ")");
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() { ::LocalFree(descriptor_); }

}  // namespace scanwire::link
