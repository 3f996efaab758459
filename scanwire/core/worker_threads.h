// The three worker threads of an open device and the steps they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "scanwire/scanwire.h"

namespace scanwire {

struct LibraryState;

// Every worker begins the same way: it signals that it runs, ends at once if
// its run flag is already down, and otherwise repeats its cycle, testing the
// flag at the end of each.
void RunWorker(std::atomic<bool>& running, void (*cycle)(LibraryState&));

void WatchdogThreadProc();
void ReaderThreadProc();
void DispatcherThreadProc();

// The reader's step for one report read: a report that passes the
// scan-data checks is joined, and a last fragment commits its message.
// Reader thread only.
void TakeInputReport(LibraryState& lib, std::span<const std::uint8_t> report);

// One turn of the dispatcher thread: waits up to 1 ms for a committed
// message and delivers it. Dispatcher thread only.
void DispatcherCycle(LibraryState& lib);

// Moves the joined message into the ring, or drops it when there is no
// room; always leaves the reassembly empty. Reader thread only.
void CommitMessage(MessageStatus status);

// A 32-bit millisecond counter that wraps; differences are taken modulo 2^32.
std::uint32_t TickCount();

}  // namespace scanwire
