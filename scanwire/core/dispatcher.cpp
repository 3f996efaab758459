// The dispatcher thread: hands each committed message to the host's
// callback, straight from the ring, then gives its space back. While a
// serial-number request is pending, the answer is taken out first.
#include "core/library_state.h"
#include "core/serial_number.h"
#include "core/worker_threads.h"

namespace scanwire {

void DispatcherCycle(LibraryState& lib) {
    auto& ring = lib.ring;
    if (!lib.PendingMessages->Wait(PollInterval)) return;

    const int slot = ring.ReadSlot;
    const int position = ring.SlotData[slot];
    const int length = ring.SlotLength[slot];
    const MessageStatus status = ring.SlotStatus[slot];
    const std::uint8_t* message = ring.DataArea.get() + position;

    // The flag is read once per message: one taken before a request went
    // out goes to the callback untested.
    const bool answerAwaited = lib.SnRequestPending.load(std::memory_order_acquire);
    const bool answered = answerAwaited && MatchSnResponse(message, static_cast<std::uint16_t>(length));

    // Read afresh for every message, so SetCallback applies from the next one.
    const ReceiveCallback callback = lib.RegisteredCallback.load(std::memory_order_acquire);
    if (!answered && callback) callback(reinterpret_cast<const char*>(message), length, status);

    // The mark is the message's last byte, not the byte after it: a mark one
    // below the write offset means nothing is pending, equal means full.
    // Release order: the callback's reads are done before the space is reused.
    ring.ReleaseMark.store(position + length - 1, std::memory_order_release);
    ring.ReleasedMessages.fetch_add(1, std::memory_order_release);
    ring.ReadSlot = (slot + 1) % SlotCount;
}

void DispatcherThreadProc() { RunWorker(Library().DispatcherRunning, DispatcherCycle); }

}  // namespace scanwire
