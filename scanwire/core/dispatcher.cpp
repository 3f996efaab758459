// The dispatcher thread: hands each committed message to the host's
// callback, straight from the ring, then gives its space back.
#include "core/library_state.h"
#include "core/worker_threads.h"

namespace scanwire {

namespace {

void DispatcherCycle(LibraryState& lib) {
    auto& ring = lib.ring;
    if (!lib.PendingMessages->Wait(PollInterval)) return;

    const int slot = ring.ReadSlot;
    const int position = ring.SlotData[slot];
    const int length = ring.SlotLength[slot];
    const MessageStatus status = ring.SlotStatus[slot];

    // Read afresh for every message, so SetCallback applies from the next one.
    if (const ReceiveCallback callback = lib.RegisteredCallback.load(std::memory_order_acquire)) {
        callback(reinterpret_cast<const char*>(ring.DataArea.get() + position), length, status);
    }

    // The mark is the message's last byte, not the byte after it: a mark one
    // below the write offset means nothing is pending, equal means full.
    // Release order: the callback's reads are done before the space is reused.
    ring.ReleaseMark.store(position + length - 1, std::memory_order_release);
    ring.ReleasedMessages.fetch_add(1, std::memory_order_release);
    ring.ReadSlot = (slot + 1) % SlotCount;
}

}  // namespace

void DispatcherThreadProc() { RunWorker(Library().DispatcherRunning, DispatcherCycle); }

}  // namespace scanwire
