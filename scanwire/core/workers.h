// The three worker threads of an open device: watchdog, reader and
// dispatcher, started in that order and stopped in that order.
#pragma once

#include "core/library_state.h"

namespace scanwire {

// Starts each worker only after the previous one runs; false when one could
// not be started (the caller closes).
bool StartWorkerThreads(LibraryState& lib, DeviceSession& session);

// Tells all three to stop, then joins the watchdog, the reader and the
// dispatcher in that order. Must not run on a worker.
void StopWorkerThreads(DeviceSession& session);

// True on one of the library's own threads: there, opening or closing would
// wait for the very thread that asks.
bool OnLibraryThread();

}  // namespace scanwire
