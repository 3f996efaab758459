// The dispatcher thread: hands each committed message to the host's
// callback, straight from the ring, then gives its space back. While a
// serial-number request is pending, the answer is taken out first.
#pragma once

#include <string_view>

#include "core/device_session.h"

namespace scanwire {

// One turn: waits for a committed message, with no limit, and delivers it.
void DispatcherCycle(DeviceSession& session);

// The symbology of the message the callback running on this thread was
// given, for programs that link the library's code (scanwire watch): the
// callback itself has no place for it. Empty outside a callback, and when
// the scanner named none.
std::string_view DeliveredSymbology();

}  // namespace scanwire
