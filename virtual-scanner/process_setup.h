// What scanwire-sim's process sets up on each platform before it serves.
#pragma once

#include <string>

#include "scanner_options.h"

namespace scanwire::sim {

// Standard output and error as scripts read them on every platform: lines
// end in '\n' alone, and a reader that left is an error, not a signal.
void PrepareStandardStreams();

// The scanner presented at `where` leaves nothing behind that discovery
// would keep finding, however the process ends.
void CleanUpAtExit(const std::string& where, PresentedThrough through);

}  // namespace scanwire::sim
