// The watchdog thread: ends a message whose next fragment is late. The
// time-out is measured from the most recent continuation fragment.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/device_session.h"

namespace scanwire {

// One turn: sleeps until the deadline of the message in progress, or until
// woken while there is none, and ends the message if its deadline has
// passed. The receive time-out is read afresh each turn, and changing it
// wakes the watchdog, so a new one applies at once.
void WatchdogCycle(DeviceSession& session, const std::atomic<int>& receiveTimeOutMs);

// Marks a continuation fragment taken now: its message is timed from here.
// The reader's side; wakes the watchdog only when it sleeps with no deadline.
void TimeFragment(DeviceSession& session);

// Steady-clock nanoseconds, the unit of LastFragmentTime.
std::int64_t NowNs();

}  // namespace scanwire
