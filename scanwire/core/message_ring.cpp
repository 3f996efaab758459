// CommitMessage: the writing side of the message ring. Messages are stored
// one after another in the data area, never split across its end; space
// comes back through the dispatcher's release mark.
#include <cstring>

#include "core/library_state.h"
#include "core/worker_threads.h"
#include "diagnostics/log.h"

namespace scanwire {

namespace {

constexpr int Dropped = -1;

// Where a message of `length` bytes goes, or Dropped when there is no room.
int ChoosePlacement(int writeOffset, std::int32_t releaseMark, int length) {
    if (releaseMark == NoReleaseMark) {
        // Before the first release the ring does not wrap.
        return writeOffset + length <= DataAreaBytes ? writeOffset : Dropped;
    }
    if (releaseMark == writeOffset) return Dropped;  // full
    if (releaseMark > writeOffset) {
        // The writer has wrapped and is behind the released space.
        return writeOffset + length > releaseMark ? Dropped : writeOffset;
    }
    if (writeOffset + length <= DataAreaBytes) return writeOffset;
    return length > releaseMark ? Dropped : 0;  // wrap to the start
}

}  // namespace

void CommitMessage(MessageStatus status) {
    auto& lib = Library();
    auto& ring = lib.ring;
    auto& reassembly = lib.reassembly;
    const int length = static_cast<int>(reassembly.ReassemblyLength);

    // Every slot holds a message not yet released: taking another would
    // overwrite one the dispatcher has not delivered, and the semaphore
    // counts no further.
    const bool slotsFull = ring.CommittedMessages -
                               ring.ReleasedMessages.load(std::memory_order_acquire) >=
                           static_cast<std::uint32_t>(SlotCount);
    if (length > 0 && slotsFull) SCANWIRE_LOG_ERROR("ring: %d messages wait for the callback: a message of %d bytes is dropped (%llu dropped so far)", SlotCount, length, diagnostics::CountDroppedMessage());

    if (length > 0 && !slotsFull) {
        const int placement = ChoosePlacement(
            ring.WriteOffset, ring.ReleaseMark.load(std::memory_order_acquire), length);
        if (placement != Dropped) {
            std::memcpy(ring.DataArea.get() + placement, reassembly.ReassemblyBuffer.get(),
                        static_cast<std::size_t>(length));
            ring.SlotData[ring.WriteSlot] = static_cast<std::uint16_t>(placement);
            ring.SlotLength[ring.WriteSlot] = static_cast<std::uint16_t>(length);
            ring.SlotStatus[ring.WriteSlot] = status;
            ring.WriteSlot = (ring.WriteSlot + 1) % SlotCount;
            ring.WriteOffset = placement + length;
            ++ring.CommittedMessages;
            lib.PendingMessages->Release();
        }
        if (placement == Dropped) SCANWIRE_LOG_ERROR("ring: full: a message of %d bytes is dropped (%llu dropped so far)", length, diagnostics::CountDroppedMessage());
    }
    reassembly.ReassemblyLength = 0;
    reassembly.ReassemblyOverflow = false;
}

}  // namespace scanwire
