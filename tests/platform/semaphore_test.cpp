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

}  // namespace
}  // namespace scanwire::platform
