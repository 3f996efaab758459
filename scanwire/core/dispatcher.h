// The dispatcher thread: hands each committed message to the host's
// callback, straight from the ring, then gives its space back. While a
// serial-number request is pending, the answer is taken out first.
#pragma once

#include "core/device_session.h"

namespace scanwire {

// One turn: waits for a committed message, with no limit, and delivers it.
void DispatcherCycle(DeviceSession& session);

}  // namespace scanwire
