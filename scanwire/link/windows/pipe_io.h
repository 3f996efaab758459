// Overlapped I/O on message-mode pipes, as both ends of a virtual scanner's
// pipes use it: one operation at a time per PipeOperation, each with its own
// manual-reset event to wait on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "os/windows/unique_handle.h"

namespace scanwire::link {

struct PipeOutcome {
    enum class State {
        Pending,   // still under way; wait on the operation's event
        Done,      // finished; `bytes` transferred
        MoreData,  // a read that got the first `bytes` of a longer message
        Failed,    // `error` says why (ERROR_BROKEN_PIPE: the other end left)
    };
    State state = State::Failed;
    DWORD bytes = 0;
    DWORD error = 0;
};

// Not movable: the system writes into the OVERLAPPED while it is pending.
class PipeOperation {
public:
    PipeOperation();
    ~PipeOperation() = default;  // its owner cancels it before closing the pipe
    PipeOperation(const PipeOperation&) = delete;
    PipeOperation& operator=(const PipeOperation&) = delete;

    // False when the system refused the event.
    bool Valid() const { return static_cast<bool>(event_); }
    HANDLE Event() const { return event_.get(); }
    bool Pending() const { return pending_; }

    PipeOutcome Read(HANDLE pipe, std::span<std::uint8_t> buffer);
    PipeOutcome Write(HANDLE pipe, std::span<const std::uint8_t> bytes);
    // Waits for a client on a server pipe; Done at once when one is there.
    PipeOutcome Connect(HANDLE pipe);
    // The pending operation's outcome; `wait`: until it ends.
    PipeOutcome Outcome(HANDLE pipe, bool wait);
    // Ends the pending operation, if any, and returns how it ended: it may
    // have finished before the cancel took.
    PipeOutcome Cancel(HANDLE pipe);

private:
    PipeOutcome Started(HANDLE pipe, BOOL finished);

    OVERLAPPED overlapped_{};
    os::UniqueHandle event_;
    bool pending_ = false;
};

// After a read ended with MoreData: reads the rest of that message away with
// `operation`. Returns how many bytes it had left, or empty on failure.
std::optional<std::size_t> DiscardMessageRest(HANDLE pipe, PipeOperation& operation);

// Opens a pipe a scanner serves, overlapped, in message read mode, without
// letting the server impersonate us; waits up to `limitMs` while its one
// instance is busy. No handle when it cannot.
os::UniqueHandle OpenScannerPipe(const std::string& name, DWORD limitMs);

// The system's text for an error code, for log lines.
std::string ErrorText(DWORD error);

}  // namespace scanwire::link
