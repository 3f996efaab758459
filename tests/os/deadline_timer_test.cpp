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

// Both kinds: the high-resolution one where the system has it, and the
// plain one it falls back to.
TEST(DeadlineTimer, EndsAWaitNeverBeforeItsTime) {
    for (const bool highResolution : {true, false}) {
        DeadlineTimer timer(highResolution);
        ASSERT_TRUE(timer.Valid());
        SCOPED_TRACE(timer.HighResolution() ? "high resolution" : "plain");
        if (!highResolution) {
            EXPECT_FALSE(timer.HighResolution());
        }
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
}

}  // namespace
}  // namespace scanwire::os
