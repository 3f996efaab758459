// The three worker threads of an open device and the steps they share.
#pragma once

#include <cstdint>

#include "scanwire/scanwire.h"

namespace scanwire {

void WatchdogThreadProc();
void ReaderThreadProc();
void DispatcherThreadProc();

// Moves the joined message into the ring, or drops it when there is no
// room; always leaves the reassembly empty. Reader thread only.
void CommitMessage(MessageStatus status);

// A 32-bit millisecond counter that wraps; differences are taken modulo 2^32.
std::uint32_t TickCount();

}  // namespace scanwire
