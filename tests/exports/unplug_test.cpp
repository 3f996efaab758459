// A scanner unplugged and plugged back while the host keeps it open: the
// gone device is no longer read, calls that need it fail at once, nothing
// wakes, and the scanner that comes back is delivered from again.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "process_probe.h"
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The simulator hangs up on the host as it unplugs; the library sees the end
// of the stream at once, and this leaves it time to have said so.
void UnplugAndSettle(TestScanner& scanner, int unplugs = 1) {
    scanner.Run("unplug");
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, unplugs));
    std::this_thread::sleep_for(100ms);
}

// The scanner is back once the serial-number exchange goes through it
// again; before that a scan could fall into the drain of what it queued.
bool WaitUntilBack(std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (ConnectStaus()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class UnplugTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

TEST_F(UnplugTest, ScansBeforeAndAfterArriveAndNoneAfterClose) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenScanner(scanner));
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

// Long before its time-out could end it, the half message is delivered.
TEST_F(UnplugTest, MessageCutByTheUnplugArrivesIncompleteAtOnce) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenScanner(scanner));
    SetCallback(CollectMessage);
    ASSERT_TRUE(SetReceiveTimeOut(SCANWIRE_MAX_RECEIVE_TIMEOUT_MS));
    scanner.Run("report " + ScanReport("first half", 1));
    std::this_thread::sleep_for(50ms);
    scanner.Run("unplug");
    ASSERT_TRUE(WaitForCollected(1, std::chrono::milliseconds(SCANWIRE_MAX_RECEIVE_TIMEOUT_MS / 2)));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"first half", SCANWIRE_MESSAGE_INCOMPLETE}}));
    SetReceiveTimeOut(SCANWIRE_DEFAULT_RECEIVE_TIMEOUT_MS);
}

TEST_F(UnplugTest, CallsThatNeedTheScannerFailAtOnceWhileItIsGoneAndTheOthersWork) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenScanner(scanner));
    UnplugAndSettle(scanner);

    struct Case {
        const char* name;
        bool (*call)();
        bool expected;
    };
    const Case cases[] = {
        {"WriteUsb", [] { return WriteUsb("\x01\x02", 2); }, false},
        {"GetDeviceSn",
         [] {
             std::array<char, 32> sn{};
             int length = -1;
             return GetDeviceSn(sn.data(), &length) || length != 0;
         },
         false},
        {"ConnectStaus", [] { return ConnectStaus(); }, false},
        {"SetReceiveTimeOut", [] { return SetReceiveTimeOut(SCANWIRE_DEFAULT_RECEIVE_TIMEOUT_MS); }, true},
        {"SetCallback", [] { return SetCallback(CollectMessage) == 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_LT(Clock::now() - start, 10ms);
    }

    const auto start = Clock::now();
    EXPECT_TRUE(CloseDevice());
    EXPECT_LT(Clock::now() - start, 1s);  // the margin is for busy machines
}

// Retrying the gone device every few milliseconds would take hundreds.
TEST_F(UnplugTest, GoneScannerTakesNoWakeUps) {
    if (!ProcessWakeUps()) GTEST_SKIP() << "the system keeps no count of context switches to read";
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenScanner(scanner));
    SetCallback(CollectMessage);
    UnplugAndSettle(scanner);

    const long before = *ProcessWakeUps();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(*ProcessWakeUps() - before, 40);
}

TEST_F(UnplugTest, ScannerThatReturnsUnderAnotherPathIsTakenUp) {
    const auto ids = UniqueIds();
    TestScanner first(ids);
    ASSERT_TRUE(OpenScanner(first));
    SetCallback(CollectMessage);
    UnplugAndSettle(first);

    TestScanner second(ids);  // the same IDs, a socket of another name
    ASSERT_TRUE(second.events().WaitFor("opened"));
    ASSERT_TRUE(WaitUntilBack());
    second.Run("scan from the other path");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"from the other path", 0}}));
}

TEST_F(UnplugTest, HundredUnplugsLoseNoScanAndLeaveNothingBehind) {
    TestScanner scanner(UniqueIds());
    // One cycle first, so lazily made process-wide things exist before counting.
    ASSERT_TRUE(OpenScanner(scanner));
    SetCallback(CollectMessage);
    UnplugAndSettle(scanner);
    scanner.Run("plug");
    ASSERT_TRUE(WaitUntilBack());
    CloseDevice();
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, 2));
    const auto threads = ThreadCount();
    const auto descriptors = HandleCount();

    ASSERT_TRUE(OpenScanner(scanner));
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
