// Thread names, so the library's and the simulator's threads are told apart
// from a host's in debuggers, profilers and process lists.
#pragma once

namespace scanwire::os {

// Names the calling thread; at most 15 characters are kept.
void NameThisThread(const char* name);

}  // namespace scanwire::os
