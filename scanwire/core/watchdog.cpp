#include "core/watchdog.h"

#include <chrono>

namespace scanwire {

namespace {

std::chrono::steady_clock::time_point TimeOf(std::int64_t ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Sleeps with no deadline unless a message is in progress. Idle is raised
// before MessageInProgress is looked at, and the reader raises
// MessageInProgress before it looks at Idle (both sequentially consistent):
// either the watchdog sees the message, or the reader sees it idle and
// wakes it. The wake-up is cleared before the look, so none is lost.
void SleepWhileNoMessage(DeviceSession& session) {
    auto& timing = session.timing;
    timing.WatchdogIdle.store(true);
    session.WatchdogWake->Reset();
    if (!timing.MessageInProgress.load() && session.Watchdog.running) session.WatchdogWake->Wait(std::nullopt);
    timing.WatchdogIdle.store(false);
}

}  // namespace

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TimeFragment(DeviceSession& session) {
    auto& timing = session.timing;
    timing.LastFragmentTime.store(NowNs(), std::memory_order_relaxed);
    timing.MessageInProgress.store(true);
    if (timing.WatchdogIdle.load()) session.WatchdogWake->Set();
}

void WatchdogCycle(DeviceSession& session, const std::atomic<int>& receiveTimeOutMs) {
    auto& timing = session.timing;
    if (!timing.MessageInProgress.load()) {
        SleepWhileNoMessage(session);
        return;
    }
    // Cleared before the deadline is worked out, so that a new time-out or a
    // close after it wakes the wait. A fragment taken meanwhile only moves
    // the deadline on: the next turn sees it.
    session.WatchdogWake->Reset();
    if (!session.Watchdog.running) return;
    const std::int64_t fragmentTime = timing.LastFragmentTime.load(std::memory_order_relaxed);
    const auto deadline = TimeOf(fragmentTime) + std::chrono::milliseconds(receiveTimeOutMs.load());
    if (std::chrono::steady_clock::now() < deadline) {
        session.WatchdogWake->WaitUntil(deadline);
        return;
    }
    // Out of progress before the flag: a continuation fragment the reader
    // takes meanwhile marks its message in progress again and is timed,
    // where clearing afterwards would leave it untimed for good. Flag, then
    // wake: the reader looks at the flag after waking, and at which fragment
    // the time-out was judged on.
    timing.MessageInProgress = false;
    timing.ExpiredFragmentTime.store(fragmentTime, std::memory_order_relaxed);
    timing.TimeOutExpired = true;
    session.ReadEvent->Set();
}

bool TimeOutStands(DeviceSession& session) {
    auto& timing = session.timing;
    timing.TimeOutExpired = false;
    if (timing.LastFragmentTime.load(std::memory_order_relaxed) ==
        timing.ExpiredFragmentTime.load(std::memory_order_relaxed)) {
        return true;
    }
    // The reader took a fragment after the watchdog read the time: that
    // fragment came in time, and the watchdog, which took the message out of
    // progress, is told to time it again.
    if (session.reassembly.ReassemblyLength > 0) {
        timing.MessageInProgress.store(true);
        if (timing.WatchdogIdle.load()) session.WatchdogWake->Set();
    }
    return false;
}

}  // namespace scanwire
