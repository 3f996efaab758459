#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

#include "process_probe.h"

namespace scanwire::testing {

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

std::size_t ThreadCount() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

std::size_t HandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

std::chrono::microseconds ProcessCpuTime() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);  // 100 ns ticks
}

std::optional<long> ProcessWakeUps() { return std::nullopt; }

std::optional<long> LibraryWakeUps() { return std::nullopt; }

std::optional<std::chrono::microseconds> LibraryCpuTime() { return std::nullopt; }

std::string LibraryWakeUpsByThread() { return {}; }

}  // namespace scanwire::testing
