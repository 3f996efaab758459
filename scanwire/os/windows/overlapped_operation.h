// One overlapped read, write or pipe connect at a time on a file opened with
// FILE_FLAG_OVERLAPPED: started, waited for with a limit, cancelled, and a
// read that ended as it was cancelled kept for the next read.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "os/windows/unique_handle.h"

namespace scanwire::os {

struct OverlappedOutcome {
    enum class State {
        Pending,   // still under way
        Done,      // ended; `bytes` moved
        MoreData,  // a read that got the first `bytes` of a longer message
        Failed,    // `error` says why (ERROR_BROKEN_PIPE: the other end left)
    };
    State state = State::Failed;
    DWORD bytes = 0;
    DWORD error = 0;          // Failed: why; Pending: why a wait failed, or 0
    DWORD cancelRefused = 0;  // a cancel's: why the system refused it, or 0
};

// Not movable: the system writes into the OVERLAPPED while it is pending.
// Going, it cancels what is still under way, so it is declared after the
// buffers and the file it works on.
class OverlappedOperation {
public:
    using Outcome = OverlappedOutcome;
    using State = Outcome::State;

    OverlappedOperation();
    ~OverlappedOperation() { Cancel(); }
    OverlappedOperation(const OverlappedOperation&) = delete;
    OverlappedOperation& operator=(const OverlappedOperation&) = delete;

    // False when the system refused the operation its event.
    bool Valid() const { return static_cast<bool>(event_); }
    // Signalled when the operation ends; it stays signalled after.
    HANDLE Event() const { return overlapped_.hEvent; }
    bool Pending() const { return pending_; }

    // A read kept by CancelKeeping is handed over instead, its bytes already
    // in the buffer it was given then.
    Outcome Read(HANDLE file, std::span<std::uint8_t> buffer);
    // `event`: signalled when it ends, in place of the operation's own, for a
    // caller who is woken by that event for other reasons too.
    Outcome Write(HANDLE file, std::span<const std::uint8_t> bytes, HANDLE event = nullptr);
    // Waits for a client on a server pipe; Done at once when one is there.
    Outcome Connect(HANDLE pipe);
    // Waits for changes in a folder opened with FILE_FLAG_BACKUP_SEMANTICS;
    // `buffer`, DWORD-aligned, receives their FILE_NOTIFY_INFORMATION
    // records (none, with Done, when there were more than it holds).
    Outcome ReadChanges(HANDLE folder, std::span<std::uint8_t> buffer, DWORD changes);

    // How the pending operation stands, without waiting.
    Outcome Poll();
    // Waits up to `limit` (none: for ever) for the pending operation to end
    // or `wake` to be signalled; Pending when it has not ended. One that
    // ended wins over a wake-up that came with it.
    Outcome Wait(std::optional<std::chrono::milliseconds> limit = std::nullopt, HANDLE wake = nullptr);
    // Ends the pending operation and returns once the system is done with
    // its buffer and OVERLAPPED, with how it ended: it may have finished
    // before the cancel took. Forgets a kept read.
    Outcome Cancel();
    // Cancels a pending read without losing what it read: a read that brought
    // something before the cancel took is kept for the next Read, since the
    // report or message is gone from the file once read.
    Outcome CancelKeeping();

private:
    void Start(HANDLE file, HANDLE event, bool reading);
    Outcome Started(BOOL finished);
    Outcome End();
    Outcome Finish(BOOL wait);

    UniqueHandle event_;
    OVERLAPPED overlapped_{};
    HANDLE file_ = nullptr;
    bool pending_ = false;
    bool reading_ = false;
    std::optional<Outcome> kept_;  // a read ended by CancelKeeping with something in its buffer
};

}  // namespace scanwire::os
