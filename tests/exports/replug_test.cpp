// A scanner unplugged and plugged back while the host keeps it open: the
// library takes it up again by itself and delivers from it with the same
// callback and receive time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "process_probe.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"

namespace scanwire::testing {
namespace {

class ReplugTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

TEST_F(ReplugTest, ScansBeforeAndAfterArriveAndNoneAfterClose) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    scanner.Run("scan before");
    ASSERT_TRUE(WaitForCollected(1));

    UnplugAndSettle(scanner);
    EXPECT_FALSE(ConnectStaus());
    scanner.Run("plug");
    ASSERT_TRUE(scanner.events().WaitFor("opened", 5s, 2));
    ASSERT_TRUE(WaitUntilBack());
    scanner.Run("scan after");
    ASSERT_TRUE(WaitForCollected(2));

    EXPECT_TRUE(CloseDevice());
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, 2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"before", 0}, {"after", 0}}));
}

TEST_F(ReplugTest, ScannerThatReturnsUnderAnotherPathIsTakenUp) {
    const auto ids = UniqueIds();
    TestScanner first(ids);
    ASSERT_TRUE(OpenDeviceOf(first));
    SetCallback(CollectMessage);
    UnplugAndSettle(first);

    TestScanner second(ids);  // the same IDs, a socket of another name
    ASSERT_TRUE(second.events().WaitFor("opened"));
    ASSERT_TRUE(WaitUntilBack());
    second.Run("scan from the other path");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"from the other path", 0}}));
}

TEST_F(ReplugTest, HundredUnplugsLoseNoScanAndLeaveNothingBehind) {
    TestScanner scanner(UniqueIds());
    // One cycle first, so lazily made process-wide things exist before counting.
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    UnplugAndSettle(scanner);
    scanner.Run("plug");
    ASSERT_TRUE(WaitUntilBack());
    CloseDevice();
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, 2));
    const auto threads = ThreadCount();
    const auto descriptors = HandleCount();

    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    constexpr int Cycles = 100;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        scanner.Run("scan cycle " + std::to_string(cycle));
        ASSERT_TRUE(WaitForCollected(static_cast<std::size_t>(cycle) + 1)) << "cycle " << cycle;
        UnplugAndSettle(scanner, cycle + 3);
        scanner.Run("plug");
        ASSERT_TRUE(WaitUntilBack()) << "cycle " << cycle;
    }
    const auto messages = Collected();
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(Cycles));
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        EXPECT_EQ(messages[static_cast<std::size_t>(cycle)], (DeliveredMessage{"cycle " + std::to_string(cycle), 0}));
    }
    CloseDevice();
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, Cycles + 3));
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(HandleCount(), descriptors);
}

}  // namespace
}  // namespace scanwire::testing
