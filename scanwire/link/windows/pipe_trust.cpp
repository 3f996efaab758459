#include "link/windows/pipe_trust.h"

#include <sddl.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "link/windows/pipe_names.h"
#include "platform/windows/wide_text.h"

namespace scanwire::link {

namespace {

using platform::windows_os::UniqueHandle;
using platform::windows_os::Widen;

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

std::optional<SidBytes> ProcessUserSid(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return std::nullopt;
    UniqueHandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    // TOKEN_USER points into its own buffer; aligned storage for it.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (!::IsValidSid(user->User.Sid)) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(user->User.Sid);
    return SidBytes(bytes, bytes + ::GetLengthSid(user->User.Sid));
}

std::optional<SidBytes> ProcessUserSid(DWORD processId) {
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return std::nullopt;
    return ProcessUserSid(process.get());
}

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
