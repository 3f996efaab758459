/*
 * Keeps one OVERLAPPED and the event behind it through a start, the waits and an end. Read, Write,
 * Connect and ReadChanges prepare it in Start and pass the call's result to Started; Poll, Wait
 * and the cancels then ask Finish, which alone clears pending_ and turns the system's answer into
 * an outcome. A new operation may start only once pending_ is false, because Start wipes the
 * OVERLAPPED that a pending one still uses.
 */
#include "os/windows/overlapped_operation.h"

#include <utility>

#include "os/windows/wait_limit.h"

namespace scanwire::os {

OverlappedOperation::OverlappedOperation() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
}

OverlappedOutcome OverlappedOperation::Read(HANDLE file, std::span<std::uint8_t> buffer) {
    // The kept outcome is emptied as it is handed over, so the next Read starts a real one.
    if (kept_) return *std::exchange(kept_, std::nullopt);
    Start(file, nullptr, true);
    return Started(::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped_));
}

OverlappedOutcome OverlappedOperation::Write(HANDLE file, std::span<const std::uint8_t> bytes, HANDLE event) {
    Start(file, event, false);
    return Started(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped_));
}

OverlappedOutcome OverlappedOperation::Connect(HANDLE pipe) {
    Start(pipe, nullptr, false);
    return Started(::ConnectNamedPipe(pipe, &overlapped_));
}

OverlappedOutcome OverlappedOperation::ReadChanges(HANDLE folder, std::span<std::uint8_t> buffer, DWORD changes) {
    Start(folder, nullptr, false);
    // ReadFile clears the event as it starts; this call is not said to.
    ::ResetEvent(event_.get());
    return Started(::ReadDirectoryChangesW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), FALSE, changes,
                                           nullptr, &overlapped_, nullptr));
}

void OverlappedOperation::Start(HANDLE file, HANDLE event, bool reading) {
    file_ = file;
    reading_ = reading;
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event != nullptr ? event : event_.get();
}

OverlappedOutcome OverlappedOperation::Started(BOOL finished) {
    if (!finished) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PIPE_CONNECTED) return {State::Done, 0, 0};
        // ERROR_MORE_DATA is a read that has already ended with part of a message, so it goes on
        // to Finish for its byte count.
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return {State::Failed, 0, error};
    }
    // Set even when the call finished at once: Finish refuses to fetch the result without it.
    pending_ = true;
    return Finish(FALSE);
}

OverlappedOutcome OverlappedOperation::Poll() { return Finish(FALSE); }

OverlappedOutcome OverlappedOperation::Wait(std::optional<std::chrono::milliseconds> limit, HANDLE wake) {
    if (!pending_) return Finish(FALSE);
    const HANDLE handles[] = {overlapped_.hEvent, wake};
    const DWORD woken = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, WaitLimit(limit));
    // The lowest signalled index is reported, so the operation's event has to stay first in the
    // array, ahead of the wake-up.
    if (woken == WAIT_OBJECT_0) return Finish(FALSE);
    return {State::Pending, 0, woken == WAIT_FAILED ? ::GetLastError() : 0};
}

OverlappedOutcome OverlappedOperation::Cancel() {
    kept_.reset();
    return End();
}

OverlappedOutcome OverlappedOperation::CancelKeeping() {
    // Taken before End, which clears pending_.
    const bool reading = pending_ && reading_;
    const Outcome ended = End();
    // A read that ended with 8 bytes is kept; one that ended with 0 has nothing to lose.
    if (reading && (ended.state == State::MoreData || (ended.state == State::Done && ended.bytes > 0))) kept_ = ended;
    return ended;
}

OverlappedOutcome OverlappedOperation::End() {
    if (!pending_) return {State::Failed, 0, ERROR_OPERATION_ABORTED};
    // CancelIoEx, not CancelIo: the operation may have been started on
    // another thread. ERROR_NOT_FOUND: it had ended already.
    const DWORD refused = ::CancelIoEx(file_, &overlapped_) ? 0 : ::GetLastError();
    // Waits because CancelIoEx only asks: until the operation ends, the system may still write to
    // the buffer and the OVERLAPPED.
    Outcome ended = Finish(TRUE);
    if (refused != ERROR_NOT_FOUND) ended.cancelRefused = refused;
    return ended;
}

OverlappedOutcome OverlappedOperation::Finish(BOOL wait) {
    if (!pending_) return {State::Failed, 0, ERROR_INVALID_PARAMETER};
    DWORD bytes = 0;
    if (::GetOverlappedResult(file_, &overlapped_, &bytes, wait)) {
        pending_ = false;
        return {State::Done, bytes, 0};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return {State::Pending, 0, 0};
    pending_ = false;
    if (error == ERROR_MORE_DATA) return {State::MoreData, bytes, error};
    return {State::Failed, bytes, error};
}

}  // namespace scanwire::os
