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

// The reader's side of a time-out the watchdog flagged, after it has taken
// the report read with the flag: true when the message in progress is to be
// cut; false when a fragment taken since the watchdog judged it moved its
// deadline on (the watchdog then times it again). Clears the flag.
bool TimeOutStands(DeviceSession& session);

// Steady-clock nanoseconds, the unit of LastFragmentTime.
std::int64_t NowNs();

}  // namespace scanwire
