// The exports called from several threads at once: no overlap crashes,
// frees what another call still uses or mixes up two calls' work, and a
// close wakes the calls that wait in the device.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

class ConcurrentCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }

    TestScanner scanner_{UniqueIds()};
};

struct Export {
    const char* name;
    std::function<void(const VirtualTestScanner&)> call;
};

// Each export with arguments a host would give it.
const std::vector<Export>& Exports() {
    static const std::vector<Export> exports = {
        {"OpenDevice", [](const VirtualTestScanner& s) { OpenDeviceOf(s); }},
        {"CloseDevice", [](const VirtualTestScanner&) { CloseDevice(); }},
        {"SetCallback", [](const VirtualTestScanner&) { SetCallback(CollectMessage); }},
        {"SetReceiveTimeOut", [](const VirtualTestScanner&) { SetReceiveTimeOut(200); }},
        {"WriteUsb", [](const VirtualTestScanner&) { WriteUsb("command from a thread", 21); }},
        {"GetDeviceSn",
         [](const VirtualTestScanner&) {
             char sn[16];
             int length = 0;
             GetDeviceSn(sn, &length);
         }},
        {"ConnectStaus", [](const VirtualTestScanner&) { ConnectStaus(); }},
    };
    return exports;
}

// Every pair of exports, each export paired with itself too, hammered from
// two threads while scans arrive; the sanitizers watch for what a plain run
// cannot see. Afterwards the library still opens, delivers and closes.
TEST_F(ConcurrentCallsTest, EveryPairOfExportsFromTwoThreadsAtOnce) {
    const auto& exports = Exports();
    for (std::size_t a = 0; a < exports.size(); ++a) {
        for (std::size_t b = a; b < exports.size(); ++b) {
            SCOPED_TRACE(std::string(exports[a].name) + " with " + exports[b].name);
            ASSERT_TRUE(OpenDeviceOf(scanner_));
            SetCallback(CollectMessage);
            scanner_.Run("scan while the calls overlap");
            const auto until = Clock::now() + 150ms;
            const auto hammer = [&](const Export& e) {
                while (Clock::now() < until) e.call(scanner_);
            };
            std::thread first(hammer, std::cref(exports[a]));
            hammer(exports[b]);
            first.join();
        }
    }
    CloseDevice();
    ClearCollected();
    ASSERT_TRUE(OpenDeviceOf(scanner_));
    SetCallback(CollectMessage);
    scanner_.Run("scan after the storm");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(TakeCollected().back().bytes, "after the storm");
    EXPECT_TRUE(CloseDevice());
}

// Two threads open at once (as two Python threads creating a Scanner do):
// one open runs whole after the other, and one device is left open.
TEST_F(ConcurrentCallsTest, TwoOpensAtOnceRunOneAfterTheOther) {
    for (int round = 0; round < 8; ++round) {
        auto other = std::async(std::launch::async, [&] { return OpenDeviceOf(scanner_); });
        const bool mine = OpenDeviceOf(scanner_);
        EXPECT_TRUE(mine);
        EXPECT_TRUE(other.get());
    }
    SetCallback(CollectMessage);
    scanner_.Run("scan after the race");
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected().back().bytes, "after the race");
}

// A call waiting in the device (for the serial number's answer, for an
// output report to be taken) is woken by a close on another thread and
// fails; the close returns once it has.
TEST_F(ConcurrentCallsTest, CloseWakesCallsThatWaitInTheDevice) {
    const struct Case {
        const char* name;
        const char* scannerMode;
        std::function<bool()> call;
    } cases[] = {
        {"GetDeviceSn", "answer delay 3000",
         [] {
             char sn[16];
             int length = 0;
             return GetDeviceSn(sn, &length);
         }},
        {"ConnectStaus", "answer none", [] { return ConnectStaus(); }},
        {"WriteUsb", "writes stall",
         [] {
             const std::string command(60 * 40, 'w');  // forty reports, each allowed 100 ms
             return WriteUsb(command.data(), command.size());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenDeviceOf(scanner_));
        scanner_.Run(c.scannerMode);
        auto waiting = std::async(std::launch::async, c.call);
        std::this_thread::sleep_for(50ms);  // the call is waiting by now, on any machine worth testing on
        const auto start = Clock::now();
        EXPECT_TRUE(CloseDevice());
        EXPECT_FALSE(waiting.get());
        // Well inside the call's own limits (3 s, 500 ms, 4 s): it was woken.
        EXPECT_LT(Clock::now() - start, 450ms);
        scanner_.Run("answer normal");
        scanner_.Run("writes ok");
    }
}

// Callers of the serial number on several threads at once, as a worker
// polls ConnectStaus while the user asks for the serial: each gets the
// serial or a clean false, and every request is answered.
TEST_F(ConcurrentCallsTest, SerialCallersOnSeveralThreadsEachGetTheSerial) {
    ASSERT_TRUE(OpenDeviceOf(scanner_));
    std::vector<std::future<bool>> callers;
    for (int t = 0; t < 4; ++t) {
        callers.push_back(std::async(std::launch::async, [t] {
            bool all = true;
            for (int i = 0; i < 10; ++i) {
                char sn[16];
                int length = 0;
                all = all && (t % 2 == 0 ? GetDeviceSn(sn, &length) && length == 16 : ConnectStaus());
            }
            return all;
        }));
    }
    for (auto& caller : callers) EXPECT_TRUE(caller.get());
    SetCallback(CollectMessage);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Collected().empty());  // no answer leaked to the callback
}

}  // namespace
}  // namespace scanwire::testing
