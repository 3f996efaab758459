#include "core/watchdog.h"

#include <chrono>
#include <thread>

namespace scanwire {

std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void WatchdogCycle(DeviceSession& session, const std::atomic<int>& receiveTimeOutMs) {
    auto& timing = session.timing;
    if (timing.MessageInProgress) {
        if (timing.RestartTiming) {
            timing.RestartTiming = false;
            timing.ElapsedMs = 0;
            timing.LastTick = TickCount();
        }
        timing.ElapsedMs += TickCount() - timing.LastTick;
        timing.LastTick = TickCount();
        if (timing.ElapsedMs >= static_cast<std::uint32_t>(receiveTimeOutMs.load())) {
            timing.ElapsedMs = 0;
            // Out of progress before the flag: a continuation fragment the
            // reader takes meanwhile marks its message in progress again and
            // is timed, where clearing afterwards would leave it untimed for
            // good. Flag, then wake: the reader looks at the flag after waking.
            timing.MessageInProgress = false;
            timing.TimeOutExpired = true;
            session.ReadEvent->Set();
        }
    }
    std::this_thread::sleep_for(PollInterval);
}

}  // namespace scanwire
