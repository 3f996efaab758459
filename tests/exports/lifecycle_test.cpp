// Opening, closing and reopening through the exports: promptness, no
// callback after close, and nothing left behind.
#include <gtest/gtest.h>

#include <atomic>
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

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

TEST_F(LifecycleTest, CloseWorksInAnyStateAndAlwaysSucceeds) {
    EXPECT_TRUE(CloseDevice());
    EXPECT_TRUE(CloseDevice());
    EXPECT_EQ(SetCallback(nullptr), 0);
    EXPECT_EQ(SetCallback(CollectMessage), 0);
    EXPECT_TRUE(CloseDevice());
}

TEST_F(LifecycleTest, CallbackRegisteredBeforeTheOpenIsForgotten) {
    TestScanner scanner(UniqueIds());
    SetCallback(CollectMessage);
    ASSERT_TRUE(OpenDeviceOf(scanner));
    scanner.Run("scan before SetCallback");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Collected().empty());

    SetCallback(CollectMessage);
    scanner.Run("scan after SetCallback");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"after SetCallback", 0}}));
}

TEST_F(LifecycleTest, CloseWhileIdleIsPrompt) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    std::this_thread::sleep_for(50ms);  // let the reader settle into its wait
    const auto start = Clock::now();
    EXPECT_TRUE(CloseDevice());
    EXPECT_LT(Clock::now() - start, 1s);  // the reader wakes at once; the margin is for busy machines
    EXPECT_TRUE(scanner.events().WaitFor("closed"));
}

TEST_F(LifecycleTest, SecondOpenClosesTheFirstEvenWhenItFails) {
    TestScanner first(UniqueIds(0)), second(UniqueIds(1));
    ASSERT_TRUE(OpenDeviceOf(first));
    ASSERT_TRUE(first.events().WaitFor("opened"));

    ASSERT_TRUE(OpenDeviceOf(second));
    EXPECT_TRUE(first.events().WaitFor("closed"));
    EXPECT_TRUE(second.events().WaitFor("opened"));

    const auto absent = UniqueIds(2);
    EXPECT_FALSE(OpenDevice(static_cast<int>(absent.vid), static_cast<int>(absent.pid)));
    EXPECT_TRUE(second.events().WaitFor("closed"));
}

TEST_F(LifecycleTest, NoCallbackAfterCloseReturns) {
    TestScanner scanner(UniqueIds());
    static std::atomic<int> calls{0};
    calls = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback([](const char*, int, unsigned char) {
            std::this_thread::sleep_for(1ms);  // a host that takes its time
            ++calls;
            return 0;
        });
        for (int i = 0; i < 100; ++i) scanner.Run("scan flood " + std::to_string(i));
        while (calls == 0) std::this_thread::sleep_for(1ms);
        CloseDevice();
        const int atClose = calls;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(calls.load(), atClose);
        calls = 0;
    }
}

// A callback that opens or closes would wait for its own thread to end:
// the call is refused, the device stays open, and the host's own close
// still works.
std::atomic<int> reentrantResult{-1};
int (*reentrantCall)() = nullptr;

int CallFromCallback(const char* data, int length, unsigned char status) {
    if (reentrantResult == -1) reentrantResult = reentrantCall();
    return CollectMessage(data, length, status);
}

TEST_F(LifecycleTest, OpenOrCloseFromTheCallbackIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        int (*call)();
    };
    const Case cases[] = {
        {"CloseDevice", [] { return static_cast<int>(CloseDevice()); }},
        {"OpenDevice of another scanner", [] { return static_cast<int>(OpenDevice(0xF5CB, 0)); }},
    };
    TestScanner scanner(UniqueIds());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCollected();
        reentrantResult = -1;
        reentrantCall = c.call;
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback(CallFromCallback);
        scanner.Run("scan first");
        ASSERT_TRUE(WaitForCollected(1));
        EXPECT_EQ(reentrantResult.load(), 0);

        // Still open and delivering.
        scanner.Run("scan second");
        ASSERT_TRUE(WaitForCollected(2));
        EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"first", 0}, {"second", 0}}));
        EXPECT_TRUE(ConnectStaus());

        EXPECT_TRUE(CloseDevice());
        EXPECT_TRUE(scanner.events().WaitFor("closed", 5s, static_cast<int>(&c - cases) + 1));
    }
}

TEST_F(LifecycleTest, RepeatedOpenAndCloseLeaveNoThreadOrDescriptor) {
    TestScanner scanner(UniqueIds());
    // One cycle first, so lazily made process-wide things exist before counting.
    // The scanner lives in this process too: count once it has let go.
    ASSERT_TRUE(OpenDeviceOf(scanner));
    CloseDevice();
    ASSERT_TRUE(scanner.events().WaitFor("closed"));
    const auto threads = ThreadCount();
    const auto descriptors = HandleCount();

    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback(CollectMessage);
        scanner.Run("scan cycle " + std::to_string(cycle));
        CloseDevice();
    }
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, 21));
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(HandleCount(), descriptors);
}

// Nothing arrives, so nothing needs a thread awake: an open device costs an
// idle host no wake-ups. Polling every millisecond would take thousands.
TEST_F(LifecycleTest, OpenDeviceWithNothingToDoTakesNoWakeUps) {
    if (!LibraryWakeUps()) GTEST_SKIP() << "the system keeps no count of context switches to read";
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    // A multi-report message times out meanwhile: the watchdog then sleeps for good too.
    scanner.Run("report " + ScanReport("head", 1));
    ASSERT_TRUE(WaitForCollected(1));
    std::this_thread::sleep_for(100ms);

    const long before = *LibraryWakeUps();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(*LibraryWakeUps() - before, LibraryWakeUpMargin);
}

}  // namespace
}  // namespace scanwire::testing
