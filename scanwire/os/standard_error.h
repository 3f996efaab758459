// Standard error for the log: written only when that cannot stall the
// caller, since a host's thread may be the one logging.
#pragma once

#include <string_view>

namespace scanwire::os {

// Writes `text` to standard error if standard error takes it without
// waiting; false when it does not (stalled, full, closed or failing), and
// then nothing more of it is written. Never blocks the calling thread.
bool TryWriteStandardError(std::string_view text);
// Writes out whatever TryWriteStandardError accepted and still holds, waiting
// as long as that takes; for the library's unload.
void FlushStandardError();

}  // namespace scanwire::os
