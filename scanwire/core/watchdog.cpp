// The watchdog thread: ends a message whose next fragment is late. The
// time-out is measured from the most recent continuation fragment.
#include <chrono>
#include <thread>

#include "core/library_state.h"
#include "core/worker_threads.h"

namespace scanwire {

std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

namespace {

void WatchdogCycle(LibraryState& lib) {
    auto& timing = lib.timing;
    if (timing.MessageInProgress) {
        if (timing.RestartTiming) {
            timing.RestartTiming = false;
            timing.ElapsedMs = 0;
            timing.LastTick = TickCount();
        }
        timing.ElapsedMs += TickCount() - timing.LastTick;
        timing.LastTick = TickCount();
        if (timing.ElapsedMs >= static_cast<std::uint32_t>(lib.ReceiveTimeOut.load())) {
            timing.ElapsedMs = 0;
            // Out of progress before the flag: a continuation fragment the
            // reader takes meanwhile marks its message in progress again and
            // is timed, where clearing afterwards would leave it untimed for
            // good. Flag, then wake: the reader looks at the flag after waking.
            timing.MessageInProgress = false;
            timing.TimeOutExpired = true;
            if (lib.ReadEvent) lib.ReadEvent->Set();
        }
    }
    std::this_thread::sleep_for(PollInterval);
}

}  // namespace

void WatchdogThreadProc() { RunWorker(Library().WatchdogRunning, WatchdogCycle); }

}  // namespace scanwire
