#include "link/windows/user_sid.h"

#include <sddl.h>

#include <cstdint>

#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"

namespace scanwire::link {

using os::UniqueHandle;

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

std::string CurrentUserSidText() {
    const auto sid = ProcessUserSid(::GetCurrentProcess());
    if (!sid) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(const_cast<BYTE*>(sid->data()), &text)) return {};
    std::string result = os::Narrow(text);
    ::LocalFree(text);
    return result;
}

}  // namespace scanwire::link
