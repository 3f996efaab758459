// A wait's limit as Windows's wait functions take it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace scanwire::os {

// No limit is INFINITE; a limit longer than a DWORD holds is the longest
// finite wait.
inline DWORD WaitLimit(std::optional<std::chrono::milliseconds> limit) {
    if (!limit) return INFINITE;
    const auto count = std::clamp<long long>(limit->count(), 0, INFINITE - 1);
    return static_cast<DWORD>(count);
}

}  // namespace scanwire::os
