// The receive time-out of the message being joined: the reader tells it of
// fragments, the watchdog thread sleeps until the deadline and flags a
// message whose next fragment is late. The time-out is measured from the
// most recent continuation fragment.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/worker_thread.h"
#include "platform/platform.h"

namespace scanwire {

class Deadline {
public:
    Deadline() : wake_(platform::Event::Create()) {}
    // False when the system refused the watchdog's event.
    bool Ready() const { return wake_.has_value(); }

    // The reader's side.
    // A fragment was taken: a flagged time-out it came after is no longer
    // looked at unless the watchdog flags it again.
    void FragmentCame() { timeOutExpired_ = false; }
    // Marks a continuation fragment taken now: its message is timed from
    // here. Wakes the watchdog only when it sleeps with no deadline.
    void TimeFragment();
    // The message being joined has ended (its last fragment, or the device
    // went): it is timed no longer.
    void MessageEnded() { messageInProgress_ = false; }
    // The device went: no further fragment comes, and no time-out stands.
    void Forget() {
        messageInProgress_ = false;
        timeOutExpired_ = false;
    }
    // Whether the watchdog has flagged a time-out since the reader last looked.
    bool Expired() const { return timeOutExpired_; }
    // The reader's side of a time-out the watchdog flagged, after it has
    // taken the report read with the flag: true when the message in
    // progress is to be cut; false when a fragment taken since the watchdog
    // judged it moved its deadline on (the watchdog then times it again, if
    // `joining` says a message is still being joined). Clears the flag.
    bool TimeOutStands(bool joining);

    // The watchdog thread: started with the receive time-out it reads afresh
    // each turn, and what wakes the reader when a time-out is flagged.
    bool Start(platform::Event& started, const std::atomic<int>& receiveTimeOutMs, std::function<void()> wakeReader);
    void SignalStop();
    void Join() { watchdog_.Join(); }
    // At once: a watchdog waiting for a deadline works it out again.
    void Wake() { wake_->Set(); }

private:
    // One turn: sleeps until the deadline of the message in progress, or
    // until woken while there is none; true when it flagged a time-out.
    bool WatchdogCycle(const std::atomic<int>& receiveTimeOutMs);
    void SleepWhileNoMessage();

    // Shared by the reader thread and the watchdog thread. The watchdog sleeps
    // until the deadline of the message in progress, or for good while there is
    // none; wake_ brings it back early.
    std::atomic<bool> messageInProgress_{false};
    std::atomic<bool> timeOutExpired_{false};
    // When the reader took the message's most recent continuation fragment,
    // in steady-clock nanoseconds.
    std::atomic<std::int64_t> lastFragmentTime_{0};
    // The lastFragmentTime_ a time-out was judged on, written before
    // timeOutExpired_ is raised.
    std::atomic<std::int64_t> expiredFragmentTime_{0};
    // Raised by the watchdog while it sleeps with no deadline: only then does
    // a starting message need to wake it.
    std::atomic<bool> watchdogIdle_{false};

    std::optional<platform::Event> wake_;
    WorkerThread watchdog_;
};

// Steady-clock nanoseconds, the unit of the fragment times.
std::int64_t NowNs();

}  // namespace scanwire
