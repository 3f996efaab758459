#include "core/message_ring.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>

#include "diagnostics/log.h"

namespace scanwire {

namespace {

constexpr int Dropped = -1;

// Where a message of `length` bytes goes, or Dropped when there is no room.
int ChoosePlacement(int dataBytes, int writeOffset, std::int32_t releaseMark, int length) {
    if (releaseMark == NoReleaseMark) {
        // Before the first release the ring does not wrap.
        return writeOffset + length <= dataBytes ? writeOffset : Dropped;
    }
    if (releaseMark == writeOffset) return Dropped;  // full
    if (releaseMark > writeOffset) {
        // The writer has wrapped and is behind the released space.
        return writeOffset + length > releaseMark ? Dropped : writeOffset;
    }
    if (writeOffset + length <= dataBytes) return writeOffset;
    return length > releaseMark ? Dropped : 0;  // wrap to the start
}

}  // namespace

bool MessageRing::Allocate(int dataBytes, int slots) {
    // Two of the longest messages must fit; slot positions are 16-bit.
    if (dataBytes < 2 * ReassemblyBytes || dataBytes > DataAreaBytes || slots < 1) return false;
    try {
        DataArea = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(dataBytes));
        SlotData = std::make_unique_for_overwrite<std::uint16_t[]>(static_cast<std::size_t>(slots));
        SlotLength = std::make_unique_for_overwrite<std::uint16_t[]>(static_cast<std::size_t>(slots));
        SlotStatus = std::make_unique_for_overwrite<MessageStatus[]>(static_cast<std::size_t>(slots));
        SlotSymbology = std::make_unique_for_overwrite<Symbology[]>(static_cast<std::size_t>(slots));
        SlotFirstReport = std::make_unique_for_overwrite<platform::SteadyTime[]>(static_cast<std::size_t>(slots));
    } catch (const std::bad_alloc&) {
        return false;
    }
    PendingMessages = platform::Semaphore::Create(slots);
    if (!PendingMessages) return false;
    DataBytes = dataBytes;
    Slots = slots;
    Reset();
    return true;
}

void MessageRing::Reset() {
    while (PendingMessages && PendingMessages->Wait(platform::Milliseconds{0})) {
    }
    WriteOffset = 0;
    ReleaseMark.store(NoReleaseMark, std::memory_order_relaxed);
    WriteSlot = 0;
    ReadSlot = 0;
    CommittedMessages = 0;
    ReleasedMessages.store(0, std::memory_order_relaxed);
}

bool MessageRing::Commit(std::span<const std::uint8_t> message, MessageStatus status, const Symbology& symbology,
                         platform::SteadyTime firstReport) {
    const int length = static_cast<int>(message.size());

    // Every slot holds a message not yet released: taking another would
    // overwrite one the dispatcher has not delivered, and the semaphore
    // counts no further.
    const bool slotsFull = CommittedMessages - ReleasedMessages.load(std::memory_order_acquire) >=
                           static_cast<std::uint32_t>(Slots);
    if (length == 0) return false;
    const int placement =
        slotsFull ? Dropped : ChoosePlacement(DataBytes, WriteOffset, ReleaseMark.load(std::memory_order_acquire), length);
    if (placement == Dropped) {
        NoteDrop();
        return false;
    }
    std::memcpy(DataArea.get() + placement, message.data(), message.size());
    SlotData[WriteSlot] = static_cast<std::uint16_t>(placement);
    SlotLength[WriteSlot] = static_cast<std::uint16_t>(length);
    SlotStatus[WriteSlot] = status;
    SlotSymbology[WriteSlot] = symbology;
    SlotFirstReport[WriteSlot] = firstReport;
    if (++WriteSlot == Slots) WriteSlot = 0;
    WriteOffset = placement + length;
    ++CommittedMessages;
    PendingMessages->Release();
    return true;
}

void MessageRing::NoteDrop() {
    ++unsaidDrops_;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // A flood the callback cannot keep up with drops thousands a second:
    // one line a second says how many.
    if (lastDropLineNs_ != NoDropLineYet && now - lastDropLineNs_ < DropLineEveryNs) return;
    lastDropLineNs_ = now;
    ReportDrops();
}

void MessageRing::ReportDrops() {
    if (unsaidDrops_ == 0) return;
    const unsigned long long total = diagnostics::CountDroppedMessages(unsaidDrops_);
    SCANWIRE_LOG_ERROR("ring: full, the callback does not keep up: %llu message%s dropped (%llu so far)",
                       static_cast<unsigned long long>(unsaidDrops_), unsaidDrops_ == 1 ? "" : "s", total);
    unsaidDrops_ = 0;
}

bool MessageRing::AwaitMessage(std::optional<platform::Milliseconds> limit) {
    return PendingMessages->Wait(limit);
}

StoredMessage MessageRing::Oldest() const {
    const int position = SlotData[ReadSlot];
    const auto length = static_cast<std::size_t>(SlotLength[ReadSlot]);
    return StoredMessage{std::span<const std::uint8_t>(DataArea.get() + position, length), SlotStatus[ReadSlot],
                         position, SlotSymbology[ReadSlot], SlotFirstReport[ReadSlot]};
}

std::optional<StoredMessage> MessageRing::Take(std::optional<platform::Milliseconds> limit) {
    if (!AwaitMessage(limit)) return std::nullopt;
    return Oldest();
}

void MessageRing::WakeTaker() {
    // Fails only when every slot is pending, and then the taker is not asleep.
    PendingMessages->Release();
}

void MessageRing::Release(const StoredMessage& message) {
    // The mark is the message's last byte, not the byte after it: a mark one
    // below the write offset means nothing is pending, equal means full.
    // Release order: the callback's reads are done before the space is reused.
    ReleaseMark.store(message.position + static_cast<std::int32_t>(message.data.size()) - 1,
                      std::memory_order_release);
    // The dispatcher alone writes it: a plain store, not a locked increment.
    ReleasedMessages.store(ReleasedMessages.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (++ReadSlot == Slots) ReadSlot = 0;
}

}  // namespace scanwire
