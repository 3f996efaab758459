// The message ring between the reader and the dispatcher: committed
// messages stored one after another in the data area, never split across
// its end, each in a slot that says where it starts, how long it is and its
// status. The reader commits, the dispatcher takes and releases; space comes
// back through the release mark. No lock: each field has one writer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/limits.h"
#include "platform/platform.h"
#include "scanwire/scanwire.h"

namespace scanwire {

// The AIM symbology identifier a point-of-sale scanner sends with a code,
// such as "]E0"; all zero when it sent none.
using Symbology = std::array<char, 3>;

// ReleaseMark before the dispatcher has released anything.
inline constexpr std::int32_t NoReleaseMark = -1;

// A message taken from the ring; its bytes stay valid until it is released.
struct StoredMessage {
    std::span<const std::uint8_t> data;
    MessageStatus status;
    int position;  // where in the data area it starts
    Symbology symbology;
    platform::SteadyTime firstReport;  // when its first report was read
};

class MessageRing {
public:
    // Allocates the data area, the slots and the semaphore that counts the
    // committed messages, and sets the ring empty. False when memory or the
    // semaphore is refused. A device's ring has the sizes of limits.h; a
    // smaller one (the data area at least 2 * ReassemblyBytes, at most
    // DataAreaBytes) lets a fuzzer fill it with fewer reports.
    bool Allocate(int dataBytes = DataAreaBytes, int slots = SlotCount);
    // Sets an allocated ring empty again.
    void Reset();

    // Reader side. Copies the message (1..MaxMessageLength bytes) into the
    // ring and signals the dispatcher; false, and nothing stored, when there
    // is no room.
    bool Commit(std::span<const std::uint8_t> message, MessageStatus status, const Symbology& symbology = {},
                platform::SteadyTime firstReport = {});

    // Dispatcher side. Waits up to `limit` (none: for ever) for a committed
    // message and takes its count; true when one was taken, or when
    // WakeTaker woke the wait, which has no message behind it.
    bool AwaitMessage(std::optional<platform::Milliseconds> limit);
    // The oldest message, after AwaitMessage took a count for it.
    StoredMessage Oldest() const;
    // Both at once, for a taker that is never woken without a message.
    std::optional<StoredMessage> Take(std::optional<platform::Milliseconds> limit);
    // Wakes an AwaitMessage waiting for ever, to stop it: its caller must
    // then not look at Oldest(), whose slot the reader may be filling.
    void WakeTaker();
    // Gives the message's space back, once its callback has returned.
    void Release(const StoredMessage& message);

    // Says how many messages were dropped since it last said so. The reader
    // says it at most once a second; closing says the rest once the reader
    // has ended.
    void ReportDrops();

    std::unique_ptr<std::uint8_t[]> DataArea;
    std::unique_ptr<std::uint16_t[]> SlotData;  // where each slot's message starts
    std::unique_ptr<std::uint16_t[]> SlotLength;
    std::unique_ptr<MessageStatus[]> SlotStatus;
    std::unique_ptr<Symbology[]> SlotSymbology;
    std::unique_ptr<platform::SteadyTime[]> SlotFirstReport;
    std::optional<platform::Semaphore> PendingMessages;
    int DataBytes = 0;
    int Slots = 0;

    // Reader thread only.
    int WriteSlot = 0;
    int WriteOffset = 0;
    std::uint32_t CommittedMessages = 0;

    // Dispatcher thread only.
    int ReadSlot = 0;

    // Written by the dispatcher after a message's callback has returned,
    // read by the reader before it reuses space: release/acquire.
    std::atomic<std::int32_t> ReleaseMark{NoReleaseMark};
    std::atomic<std::uint32_t> ReleasedMessages{0};

private:
    static constexpr std::int64_t NoDropLineYet = -1;
    static constexpr std::int64_t DropLineEveryNs = 1'000'000'000;
    void NoteDrop();

    // Reader thread only, then the closing thread.
    std::uint64_t unsaidDrops_ = 0;
    std::int64_t lastDropLineNs_ = NoDropLineYet;
};

}  // namespace scanwire
