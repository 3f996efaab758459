// A host's bytes to the scanner as a sequence of command reports, one after
// the other, each written in full within its limit.
#pragma once

#include "core/library_state.h"

namespace scanwire {

// True when every report was taken whole, and when len is 0; false at the
// first that was not, with no device open, a NULL `data`, or output reports
// with no room for payload.
bool WriteCommand(LibraryState& lib, const void* data, unsigned long len);

}  // namespace scanwire
