// Who the current user is, as Windows names users: by SID. The pipes'
// names carry it and their trust checks compare it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace scanwire::link {

// An SID as bytes, comparable and copyable.
using SidBytes = std::vector<BYTE>;

// The user SID of the process's token; empty when it cannot be read.
std::optional<SidBytes> ProcessUserSid(HANDLE process);
std::optional<SidBytes> ProcessUserSid(DWORD processId);

// The calling process's user as an SID string ("S-1-5-21-..."); empty when
// the token cannot be read.
std::string CurrentUserSidText();

}  // namespace scanwire::link
