// A scanner that goes and comes back, as the reader meets it. A gone device
// is no longer read: its message in progress is delivered incomplete, the
// calls that need it fail at once, and the reader sleeps until the system
// tells of an interface with the scanner's IDs. That one is taken up under
// the rules OpenDevice uses, and delivery goes on from it with the same
// callback and receive time-out. The session stays open throughout.
#pragma once

#include "core/device_session.h"

namespace scanwire {

// The reader's step when a read says the device has gone.
void TakeGone(DeviceSession& session);

// One turn of the reader while the scanner is gone: a wait for the system's
// notices (or for a retry that is due), and a take-up when one is ours.
void AbsenceCycle(DeviceSession& session);

}  // namespace scanwire
