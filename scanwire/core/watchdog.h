// The watchdog thread: ends a message whose next fragment is late. The
// time-out is measured from the most recent continuation fragment.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/device_session.h"

namespace scanwire {

// One turn: looks at the message in progress, then sleeps a poll interval.
// The receive time-out is read afresh each turn, so a new one applies at once.
void WatchdogCycle(DeviceSession& session, const std::atomic<int>& receiveTimeOutMs);

// A 32-bit millisecond counter that wraps; differences are taken modulo 2^32.
std::uint32_t TickCount();

}  // namespace scanwire
