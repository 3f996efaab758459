#include "core/deadline.h"

#include <chrono>

namespace scanwire {

namespace {

std::chrono::steady_clock::time_point TimeOf(std::int64_t ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

}  // namespace

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps with no deadline unless a message is in progress. Idle is raised
// before messageInProgress_ is looked at, and the reader raises
// messageInProgress_ before it looks at Idle (both sequentially consistent):
// either the watchdog sees the message, or the reader sees it idle and
// wakes it. The wake-up is cleared before the look, so none is lost.
void Deadline::SleepWhileNoMessage() {
    watchdogIdle_.store(true);
    wake_->Reset();
    if (!messageInProgress_.load() && watchdog_.Running()) wake_->Wait(std::nullopt);
    watchdogIdle_.store(false);
}

void Deadline::TimeFragment() {
    lastFragmentTime_.store(NowNs(), std::memory_order_relaxed);
    messageInProgress_.store(true);
    if (watchdogIdle_.load()) wake_->Set();
}

bool Deadline::WatchdogCycle(const std::atomic<int>& receiveTimeOutMs) {
    if (!messageInProgress_.load()) {
        SleepWhileNoMessage();
        return false;
    }
    // Cleared before the deadline is worked out, so that a new time-out or a
    // close after it wakes the wait. A fragment taken meanwhile only moves
    // the deadline on: the next turn sees it.
    wake_->Reset();
    if (!watchdog_.Running()) return false;
    const std::int64_t fragmentTime = lastFragmentTime_.load(std::memory_order_relaxed);
    const auto deadline = TimeOf(fragmentTime) + std::chrono::milliseconds(receiveTimeOutMs.load());
    if (std::chrono::steady_clock::now() < deadline) {
        wake_->WaitUntil(deadline);
        return false;
    }
    // Out of progress before the flag: a continuation fragment the reader
    // takes meanwhile marks its message in progress again and is timed,
    // where clearing afterwards would leave it untimed for good. Flag, then
    // wake (the caller wakes the reader on true): the reader looks at the
    // flag after waking, and at which fragment the time-out was judged on.
    messageInProgress_ = false;
    expiredFragmentTime_.store(fragmentTime, std::memory_order_relaxed);
    timeOutExpired_ = true;
    return true;
}

bool Deadline::TimeOutStands(bool joining) {
    timeOutExpired_ = false;
    if (lastFragmentTime_.load(std::memory_order_relaxed) == expiredFragmentTime_.load(std::memory_order_relaxed)) {
        return true;
    }
    // The reader took a fragment after the watchdog read the time: that
    // fragment came in time, and the watchdog, which took the message out of
    // progress, is told to time it again.
    if (joining) {
        messageInProgress_.store(true);
        if (watchdogIdle_.load()) wake_->Set();
    }
    return false;
}

bool Deadline::Start(platform::Event& started, const std::atomic<int>& receiveTimeOutMs,
                     std::function<void()> wakeReader) {
    // The receive time-out is read afresh each turn, and changing it wakes
    // the watchdog, so a new one applies at once.
    return watchdog_.Start("scanwire-watch", started, [this, &receiveTimeOutMs, wakeReader = std::move(wakeReader)] {
        if (WatchdogCycle(receiveTimeOutMs)) wakeReader();
    });
}

void Deadline::SignalStop() {
    // It sleeps until there is work, so it is woken to see its flag down.
    watchdog_.SignalStop([this] { wake_->Set(); });
}

}  // namespace scanwire
