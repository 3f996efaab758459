// A scanner that keeps scanning while it is opened or plugged back: what it
// held before is thrown away, its fresh scans arrive at once, and the open
// does not wait for it to fall quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Scans "n0", "n1", ... every `period` from a thread of its own, and notes
// when the scanner had carried out each (none: refused while unplugged).
class ScanningAllTheTime {
public:
    ScanningAllTheTime(TestScanner& scanner, std::chrono::milliseconds period)
        : thread_([this, &scanner, period] {
              for (int index = 0; !stop_; ++index) {
                  const bool carried = scanner.Execute("scan n" + std::to_string(index)).empty();
                  {
                      const std::lock_guard lock(mutex_);
                      carried_.push_back(carried ? std::optional(Clock::now()) : std::nullopt);
                  }
                  std::this_thread::sleep_for(period);
              }
          }) {}
    ~ScanningAllTheTime() { Stop(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<std::optional<Clock::time_point>> Carried() {
        const std::lock_guard lock(mutex_);
        return carried_;
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<Clock::time_point>> carried_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Which scans arrived, and when.
std::mutex deliveredMutex;
std::vector<std::pair<int, Clock::time_point>> delivered;

int NoteDelivery(const char* data, int length, unsigned char) {
    const std::string text(data, static_cast<std::size_t>(length));
    const std::lock_guard lock(deliveredMutex);
    delivered.emplace_back(std::stoi(text.substr(1)), Clock::now());
    return 0;
}

std::vector<std::pair<int, Clock::time_point>> Delivered() {
    const std::lock_guard lock(deliveredMutex);
    return delivered;
}

bool WaitForDelivery(std::chrono::milliseconds limit) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        if (!Delivered().empty()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class BusyScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::lock_guard lock(deliveredMutex);
        delivered.clear();
    }
    void TearDown() override { CloseDevice(); }

    // From `since` on: scans carried out before it never arrive (they were
    // held for a host that was not there), and every one carried out from
    // `settled` on arrives, once each, in order.
    static void ExpectFreshScansOnly(const std::vector<std::optional<Clock::time_point>>& carried,
                                     Clock::time_point since, Clock::time_point settled) {
        const auto got = Delivered();
        std::vector<int> indices;
        for (const auto& [index, when] : got) indices.push_back(index);
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
        int lost = 0, stale = 0, expected = 0;
        for (int index = 0; index < static_cast<int>(carried.size()); ++index) {
            const bool arrived = std::find(indices.begin(), indices.end(), index) != indices.end();
            const auto& when = carried[static_cast<std::size_t>(index)];
            if (!when) continue;
            if (*when < since && arrived) ++stale;
            if (*when >= settled) {
                ++expected;
                if (!arrived) ++lost;
            }
        }
        EXPECT_GT(expected, 20);
        EXPECT_EQ(stale, 0) << "held scans delivered";
        EXPECT_EQ(lost, 0) << "of " << expected << " fresh scans lost";
    }
};

// Waiting for the scanner to fall quiet drained for as long as it scanned:
// 512 reports, about ten seconds at this pace, all fresh ones thrown away.
TEST_F(BusyScannerTest, OpenDeviceDoesNotWaitForTheScannerToFallQuiet) {
    TestScanner scanner(UniqueIds());
    ScanningAllTheTime scanning(scanner, 20ms);
    std::this_thread::sleep_for(200ms);  // scans held for the host to come

    const auto start = Clock::now();
    ASSERT_TRUE(OpenDeviceOf(scanner));
    const auto opened = Clock::now();
    SetCallback(NoteDelivery);
    // About the drain's 100 ms at most; the margin is for busy machines.
    EXPECT_LT(opened - start, 1s);
    ASSERT_TRUE(WaitForDelivery(2s));
    EXPECT_LT(Delivered().front().second - opened, 1s);
    std::this_thread::sleep_for(1s);
    scanning.Stop();
    std::this_thread::sleep_for(300ms);
    ExpectFreshScansOnly(scanning.Carried(), start, opened + 100ms);
}

TEST_F(BusyScannerTest, ScannerPluggedBackWhileScanningDeliversItsFreshScansAtOnce) {
    TestScanner scanner(UniqueIds());
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(NoteDelivery);
    UnplugAndSettle(scanner);
    ScanningAllTheTime scanning(scanner, 20ms);
    std::this_thread::sleep_for(100ms);  // refused while unplugged

    const auto plugged = Clock::now();
    scanner.Run("plug");
    ASSERT_TRUE(WaitForDelivery(2s));
    // The take-up, then the drain of at most 100 ms and one scan's pace;
    // the margin is for busy machines.
    EXPECT_LT(Delivered().front().second - plugged, 1s);
    std::this_thread::sleep_for(1s);
    scanning.Stop();
    std::this_thread::sleep_for(300ms);
    ExpectFreshScansOnly(scanning.Carried(), plugged, plugged + 300ms);
}

}  // namespace
}  // namespace scanwire::testing
