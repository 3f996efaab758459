// A host's bytes to the scanner as a sequence of command reports, one after
// the other, each written in full within its limit.
#pragma once

#include "core/library_state.h"

namespace scanwire {

// True when every report was taken whole, and when len is 0; false at the
// first that was not, with no device open, a NULL `data`, output reports
// with no room for payload, a point-of-sale scanner, or when the device is
// closed meanwhile. A command under way on another thread goes out whole
// first.
bool WriteCommand(LibraryState& lib, const void* data, unsigned long len);

// The same on a session the caller holds a lease on.
bool SendCommand(DeviceSession& session, const void* data, unsigned long len);

}  // namespace scanwire
