#include "link/windows/pipe_io.h"

#include <algorithm>

#include <string>
#include <vector>

#include "os/windows/wide_text.h"

namespace scanwire::link {

using os::UniqueHandle;
using State = os::OverlappedOutcome::State;

std::optional<std::size_t> DiscardMessageRest(HANDLE pipe, os::OverlappedOperation& operation) {
    std::size_t discarded = 0;
    for (;;) {
        DWORD left = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left)) return std::nullopt;
        if (left == 0) return discarded;
        std::vector<std::uint8_t> scratch(left);
        auto outcome = operation.Read(pipe, scratch);
        // The rest is in the pipe already: this ends at once.
        if (outcome.state == State::Pending) outcome = operation.Wait();
        discarded += outcome.bytes;
        if (outcome.state == State::Done) return discarded;
        if (outcome.state != State::MoreData) return std::nullopt;
    }
}

UniqueHandle OpenScannerPipe(const std::string& name, DWORD limitMs, HANDLE wake) {
    // WaitNamedPipe cannot be woken: with a wake-up it waits in slices.
    constexpr DWORD WokenSliceMs = 10;
    const std::wstring wide = os::Widen(name);
    const ULONGLONG deadline = ::GetTickCount64() + limitMs;
    for (;;) {
        UniqueHandle pipe(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                        nullptr));
        if (pipe) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return {};
            return pipe;
        }
        // Busy: its one instance is taken, or the scanner is between hosts.
        if (::GetLastError() != ERROR_PIPE_BUSY) return {};
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return {};
        if (wake != nullptr && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) return {};
        const DWORD slice = static_cast<DWORD>(deadline - now);
        if (!::WaitNamedPipeW(wide.c_str(), wake != nullptr ? std::min(slice, WokenSliceMs) : slice) &&
            ::GetLastError() != ERROR_SEM_TIMEOUT && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return {};
        }
    }
}

}  // namespace scanwire::link
