// The watchdog's timer: signalled no sooner than it was armed for, and not
// long after (the bound is generous; a busy host or Wine may be slow).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "os/windows/deadline_timer.h"

namespace scanwire::os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeadlineTimer, EndsAWaitNeverBeforeItsTime) {
    DeadlineTimer timer;
    ASSERT_TRUE(timer.Valid());
    RecordProperty("HighResolution", timer.HighResolution() ? "yes" : "no");
    for (const auto after : {Clock::duration{300us}, Clock::duration{2ms}, Clock::duration{50ms}}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(after).count());
        const auto start = Clock::now();
        ASSERT_TRUE(timer.Arm(after));
        ASSERT_EQ(::WaitForSingleObject(timer.Handle(), 5000), WAIT_OBJECT_0);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, after);
        EXPECT_LT(waited, after + 1s);
    }
}

}  // namespace
}  // namespace scanwire::os
