#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace scanwire::platform {
namespace {

TEST(Semaphore, CountsUpToItsMaximum) {
    auto semaphore = Semaphore::Create(3);
    ASSERT_TRUE(semaphore);
    EXPECT_TRUE(semaphore->Release());
    EXPECT_TRUE(semaphore->Release());
    EXPECT_TRUE(semaphore->Release());
    EXPECT_FALSE(semaphore->Release());  // past the maximum: refused, count unchanged
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore->Wait(Milliseconds{0}));
    EXPECT_FALSE(semaphore->Wait(Milliseconds{0}));
    EXPECT_TRUE(semaphore->Release());
}

TEST(Semaphore, WaitEndsAtTheLimitOrOnRelease) {
    auto semaphore = Semaphore::Create(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore->Wait(Milliseconds{30}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, Milliseconds{30});

    std::thread releaser([&] {
        std::this_thread::sleep_for(Milliseconds{20});
        semaphore->Release();
    });
    EXPECT_TRUE(semaphore->Wait(Milliseconds{10000}));
    releaser.join();
}

// The dispatcher's wait: no limit, ended by a release from another thread,
// each release taken exactly once.
TEST(Semaphore, WaitWithoutALimitTakesEveryReleaseOnce) {
    auto semaphore = Semaphore::Create(4096);
    constexpr int Releases = 20000;
    std::thread releaser([&] {
        for (int i = 0; i < Releases; ++i) {
            while (!semaphore->Release()) std::this_thread::yield();
            if (i % 1000 == 0) std::this_thread::sleep_for(Milliseconds{1});  // let the waiter sleep now and then
        }
    });
    for (int i = 0; i < Releases; ++i) ASSERT_TRUE(semaphore->Wait(std::nullopt));
    releaser.join();
    EXPECT_FALSE(semaphore->Wait(Milliseconds{0}));
}

// Waits that give up race the releases: every count is taken exactly once,
// none is lost to a wait that timed out and none is made up.
TEST(Semaphore, WaitsThatTimeOutNeitherLoseNorInventCounts) {
    auto semaphore = Semaphore::Create(1 << 20);
    constexpr int Releases = 5000;
    std::thread releaser([&] {
        for (int i = 0; i < Releases; ++i) {
            ASSERT_TRUE(semaphore->Release());
            if (i % 250 == 0) std::this_thread::sleep_for(Milliseconds{2});
        }
    });
    int taken = 0;
    for (int round = 0; taken < Releases; ++round) {
        if (semaphore->Wait(Milliseconds{round % 2})) ++taken;
    }
    releaser.join();
    EXPECT_FALSE(semaphore->Wait(Milliseconds{0}));
}

TEST(Event, StaysSignalledUntilReset) {
    auto event = Event::Create();
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->Wait(Milliseconds{0}));
    event->Set();
    event->Set();
    EXPECT_TRUE(event->Wait(Milliseconds{0}));
    EXPECT_TRUE(event->Wait(Milliseconds{0}));
    event->Reset();
    EXPECT_FALSE(event->Wait(Milliseconds{10}));
}

// The watchdog's wait: never over before the deadline, over at once when set.
TEST(Event, WaitUntilEndsAtTheDeadlineNeverBeforeOrWhenSet) {
    auto event = Event::Create();
    for (const auto wait : {std::chrono::microseconds{300}, std::chrono::microseconds{20000}}) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        EXPECT_FALSE(event->WaitUntil(deadline));
        EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    }
    std::thread setter([&] {
        std::this_thread::sleep_for(Milliseconds{20});
        event->Set();
    });
    EXPECT_TRUE(event->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds{10}));
    setter.join();
    // A deadline already past still sees the signal.
    EXPECT_TRUE(event->WaitUntil(std::chrono::steady_clock::now() - std::chrono::seconds{1}));
}

}  // namespace
}  // namespace scanwire::platform
