#include "link/windows/pipe_io.h"

#include <string>
#include <vector>

#include "os/windows/wide_text.h"

namespace scanwire::link {

using os::UniqueHandle;

PipeOperation::PipeOperation() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

PipeOutcome PipeOperation::Started(HANDLE pipe, BOOL finished) {
    if (!finished) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA && error != ERROR_PIPE_CONNECTED) {
            return {PipeOutcome::State::Failed, 0, error};
        }
        if (error == ERROR_PIPE_CONNECTED) return {PipeOutcome::State::Done, 0, 0};
    }
    pending_ = true;
    return Outcome(pipe, false);
}

PipeOutcome PipeOperation::Read(HANDLE pipe, std::span<std::uint8_t> buffer) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    return Started(pipe, ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped_));
}

PipeOutcome PipeOperation::Write(HANDLE pipe, std::span<const std::uint8_t> bytes) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    return Started(pipe, ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped_));
}

PipeOutcome PipeOperation::Connect(HANDLE pipe) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    return Started(pipe, ::ConnectNamedPipe(pipe, &overlapped_));
}

PipeOutcome PipeOperation::Outcome(HANDLE pipe, bool wait) {
    if (!pending_) return {PipeOutcome::State::Failed, 0, ERROR_INVALID_PARAMETER};
    DWORD bytes = 0;
    if (::GetOverlappedResult(pipe, &overlapped_, &bytes, wait ? TRUE : FALSE)) {
        pending_ = false;
        return {PipeOutcome::State::Done, bytes, 0};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return {PipeOutcome::State::Pending, 0, 0};
    pending_ = false;
    if (error == ERROR_MORE_DATA) return {PipeOutcome::State::MoreData, bytes, 0};
    return {PipeOutcome::State::Failed, bytes, error};
}

PipeOutcome PipeOperation::Cancel(HANDLE pipe) {
    if (!pending_) return {PipeOutcome::State::Failed, 0, ERROR_OPERATION_ABORTED};
    // CancelIoEx, not CancelIo: the operation may have been started on
    // another thread.
    ::CancelIoEx(pipe, &overlapped_);
    return Outcome(pipe, true);
}

std::optional<std::size_t> DiscardMessageRest(HANDLE pipe, PipeOperation& operation) {
    std::size_t discarded = 0;
    for (;;) {
        DWORD left = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left)) return std::nullopt;
        if (left == 0) return discarded;
        std::vector<std::uint8_t> scratch(left);
        PipeOutcome outcome = operation.Read(pipe, scratch);
        // The rest is in the pipe already: this ends at once.
        if (outcome.state == PipeOutcome::State::Pending) outcome = operation.Outcome(pipe, true);
        discarded += outcome.bytes;
        if (outcome.state == PipeOutcome::State::Done) return discarded;
        if (outcome.state != PipeOutcome::State::MoreData) return std::nullopt;
    }
}

UniqueHandle OpenScannerPipe(const std::string& name, DWORD limitMs) {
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
        if (!::WaitNamedPipeW(wide.c_str(), static_cast<DWORD>(deadline - now)) &&
            ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return {};
        }
    }
}

std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
        result = os::Narrow(std::wstring_view(text, length));
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
            result.pop_back();
        }
    }
    if (text != nullptr) ::LocalFree(text);
    return (result.empty() ? "error" : result) + " (" + std::to_string(error) + ")";
}

}  // namespace scanwire::link
