// Placement rules of the message ring, driven through its own operations
// on a ring of the test's (no threads run).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/message_ring.h"

namespace scanwire {
namespace {

constexpr int DroppedMessage = -1;

class MessageRingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ring_.Allocate()); }

    MessageRing& ring() { return ring_; }

    // Commits `length` bytes of `fill`; returns where the message was
    // placed, or DroppedMessage.
    int Commit(int length, std::uint8_t fill = 0xAB, MessageStatus status = 0) {
        std::array<std::uint8_t, MaxMessageLength + 1> message;
        message.fill(fill);
        const int slot = ring_.WriteSlot;
        if (!ring_.Commit(std::span(message).first(static_cast<std::size_t>(length)), status)) {
            return DroppedMessage;
        }
        EXPECT_EQ(ring_.SlotLength[slot], length);
        EXPECT_EQ(ring_.SlotStatus[slot], status);
        return ring_.SlotData[slot];
    }

    // What the dispatcher does with the oldest message once its callback
    // has returned.
    void Release(int position, int length) {
        const auto message = ring_.Take(platform::Milliseconds{0});
        ASSERT_TRUE(message);
        EXPECT_EQ(message->position, position);
        EXPECT_EQ(static_cast<int>(message->data.size()), length);
        ring_.Release(*message);
    }

    MessageRing ring_;
};

struct PlacementCase {
    const char* name;
    std::int32_t releaseMark;
    int writeOffset;
    int length;
    int expectedPlacement;
};

TEST_F(MessageRingTest, PlacesOrDropsByTheReleaseMark) {
    const PlacementCase cases[] = {
        {"first message", NoReleaseMark, 0, 10, 0},
        {"no release yet, ends at the end", NoReleaseMark, 65000, 536, 65000},
        {"no release yet, does not wrap", NoReleaseMark, 65000, 537, DroppedMessage},
        {"behind the mark, fits", 9999, 9000, 999, 9000},
        {"behind the mark, would reach it", 9999, 9000, 1000, DroppedMessage},
        {"ends exactly at the end", 500, 65200, 336, 65200},
        {"wrap needed, more than the mark", 500, 65200, 600, DroppedMessage},
        {"wrap to the start", 500, 65200, 400, 0},
        {"mark equal to offset: full", 3000, 3000, 1, DroppedMessage},
        {"dispatcher caught up", 2999, 3000, 4095, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ring().ReleaseMark = c.releaseMark;
        ring().WriteOffset = c.writeOffset;
        const int offsetBefore = ring().WriteOffset;
        EXPECT_EQ(Commit(c.length), c.expectedPlacement);
        EXPECT_EQ(ring().WriteOffset, c.expectedPlacement == DroppedMessage
                                          ? offsetBefore
                                          : c.expectedPlacement + c.length);
    }
}

TEST_F(MessageRingTest, ThousandByteMessagesWrapAfterSixtyFive) {
    for (int i = 0; i < 65; ++i) {
        const int placement = Commit(1000);
        ASSERT_EQ(placement, i * 1000);
        Release(placement, 1000);
    }
    EXPECT_EQ(Commit(1000), 0);
}

TEST_F(MessageRingTest, WithoutReleasesFillsOnceThenDrops) {
    int placed = 0;
    while (Commit(4000) != DroppedMessage) ++placed;
    EXPECT_EQ(placed, 16);  // 16 * 4000 = 64000; a 17th would pass the end
    EXPECT_EQ(Commit(1536), 64000);
}

TEST_F(MessageRingTest, EmptyMessageStoresNothing) {
    EXPECT_EQ(Commit(0), DroppedMessage);
    EXPECT_FALSE(ring().Take(platform::Milliseconds{0}));
}

TEST_F(MessageRingTest, FullSlotTableDropsInsteadOfOverwriting) {
    for (int i = 0; i < SlotCount; ++i) ASSERT_EQ(Commit(1, static_cast<std::uint8_t>(i)), i);

    // Slot 0 still waits for the dispatcher: the next message must not take it.
    EXPECT_EQ(Commit(1, 0xEE), DroppedMessage);
    EXPECT_EQ(ring().SlotData[0], 0);
    EXPECT_EQ(ring().DataArea[0], 0);

    // Once the dispatcher has released one, there is room again.
    Release(0, 1);
    EXPECT_EQ(Commit(1, 0xEE), SlotCount);
    EXPECT_EQ(ring().SlotData[0], SlotCount);
}

TEST_F(MessageRingTest, SlotIndexWrapsAfterTheLastSlot) {
    for (int i = 0; i < SlotCount; ++i) {
        const int placement = Commit(1);
        Release(placement, 1);
    }
    EXPECT_EQ(ring().WriteSlot, 0);
    EXPECT_EQ(ring().ReadSlot, 0);
}

// A smaller ring (the reassembly fuzzer's) must still hold two of the
// longest messages, and positions must fit the 16-bit slots.
TEST(MessageRingSizes, AllocatesOnlySizesThatHoldTwoLongestMessages) {
    const struct {
        int dataBytes;
        int slots;
        bool allocates;
    } cases[] = {
        {DataAreaBytes, SlotCount, true},
        {2 * ReassemblyBytes, 1, true},
        {2 * ReassemblyBytes - 1, 64, false},
        {DataAreaBytes + 1, 64, false},
        {2 * ReassemblyBytes, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataBytes << " bytes, " << c.slots << " slots");
        MessageRing ring;
        ASSERT_EQ(ring.Allocate(c.dataBytes, c.slots), c.allocates);
        if (!c.allocates) continue;
        // One-byte messages use up the slots, then the next is refused.
        const std::array<std::uint8_t, 1> byte{0x5A};
        int committed = 0;
        while (committed < c.slots && ring.Commit(byte, 0)) ++committed;
        EXPECT_EQ(committed, std::min(c.slots, c.dataBytes));
        EXPECT_FALSE(ring.Commit(byte, 0));
    }
}

}  // namespace
}  // namespace scanwire
