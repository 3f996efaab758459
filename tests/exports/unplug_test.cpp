// A scanner unplugged while the host keeps it open: the gone device is not
// read, calls that need it fail at once, nothing wakes, and a host
// that closes it and opens it again once it is back gets the scanner.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "process_probe.h"
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"
#if defined(__linux__)
#include "isolation.h"
#endif

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

class UnplugTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

// Long before its time-out could end it, the half message is delivered.
TEST_F(UnplugTest, MessageCutByTheUnplugArrivesIncompleteAtOnce) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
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
    ASSERT_TRUE(OpenDeviceOf(scanner));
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
        // Below the shortest wait they would have (100 ms per report, 500 ms
        // for the answer), with all the room under it for sanitizers and
        // busy machines.
        EXPECT_LT(Clock::now() - start, 90ms);
    }

    const auto start = Clock::now();
    EXPECT_TRUE(CloseDevice());
    EXPECT_LT(Clock::now() - start, 1s);  // the margin is for busy machines
}

// Retrying the gone device every few milliseconds would take hundreds of
// wake-ups, and spinning a whole core's time. Only the library's threads
// are counted: they have nothing to wake for, unless other scanners come
// and go in the user's directory meanwhile.
void GoneScannerTakesNoWakeUps() {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    UnplugAndSettle(scanner);

    // Where the library's threads cannot be told apart, the whole process,
    // with the margin its other threads need.
    const bool ownThreads = LibraryCpuTime().has_value();
    const auto cpuTime = [] { return LibraryCpuTime().value_or(ProcessCpuTime()); };
#if defined(__linux__)
    HidrawAddsSeen othersNodes;
#endif
    const auto wakeUpsBefore = LibraryWakeUps();
    const auto threadsBefore = LibraryWakeUpsByThread();
    const auto cpuBefore = cpuTime();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(cpuTime() - cpuBefore, (Clock::now() - wallBefore) / (ownThreads ? 10 : 2));
    if (wakeUpsBefore) {
        long margin = LibraryWakeUpMargin;
#if defined(__linux__)
        margin += 2 * othersNodes.Count();  // each is looked at, and may be ours
#endif
        EXPECT_LT(*LibraryWakeUps() - *wakeUpsBefore, margin)
            << "from " << threadsBefore << " to " << LibraryWakeUpsByThread();
    }
}

TEST_F(UnplugTest, GoneScannerTakesNoWakeUps) {
#if defined(__linux__)
    RunWhereNoOtherScannerAppears(GoneScannerTakesNoWakeUps);
#else
    GoneScannerTakesNoWakeUps();
#endif
}

TEST_F(UnplugTest, HostThatReopensAfterThePlugGetsTheScanner) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    UnplugAndSettle(scanner);
    scanner.Run("plug");
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    scanner.Run("scan back again");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"back again", 0}}));
}

}  // namespace
}  // namespace scanwire::testing
