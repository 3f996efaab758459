// The counting semaphore on a futex: the count is an atomic, so releases
// and successful waits order the memory they hand over, and a waiter sleeps
// in the kernel only while the count is 0.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <optional>

#include "platform/platform.h"

namespace scanwire::platform {

struct Semaphore::State {
    explicit State(std::int32_t maximum) : maximum(maximum) {}
    const std::int32_t maximum;
    std::atomic<std::int32_t> count{0};
    std::atomic<std::int32_t> sleepers{0};
};

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));

namespace {

// Sleeps while the word holds `expected`; no `left` sleeps until woken.
void FutexWait(std::atomic<std::int32_t>& word, std::int32_t expected, std::optional<std::chrono::nanoseconds> left) {
    timespec relative{};
    if (left) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*left);
        relative = {static_cast<time_t>(seconds.count()), static_cast<long>((*left - seconds).count())};
    }
    ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
              left ? &relative : nullptr, nullptr, 0);
}

bool TryTake(std::atomic<std::int32_t>& count) {
    std::int32_t seen = count.load(std::memory_order_acquire);
    while (seen > 0) {
        if (count.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire, std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

void FutexWakeOne(std::atomic<std::int32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
              nullptr, 0);
}

}  // namespace

std::optional<Semaphore> Semaphore::Create(std::int32_t maximum) {
    if (maximum <= 0) return std::nullopt;
    return Semaphore(std::make_unique<State>(maximum));
}

Semaphore::Semaphore(std::unique_ptr<State> state) : state_(std::move(state)) {}
Semaphore::Semaphore(Semaphore&&) noexcept = default;
Semaphore& Semaphore::operator=(Semaphore&&) noexcept = default;
Semaphore::~Semaphore() = default;

bool Semaphore::Release() {
    auto& s = *state_;
    std::int32_t count = s.count.load(std::memory_order_relaxed);
    do {
        if (count >= s.maximum) return false;
    } while (!s.count.compare_exchange_weak(count, count + 1, std::memory_order_seq_cst,
                                            std::memory_order_relaxed));
    // Seen together with the waiter's sleepers increment (both seq_cst): either
    // this sees the sleeper, or the sleeper's futex check sees the new count.
    if (s.sleepers.load(std::memory_order_seq_cst) > 0) FutexWakeOne(s.count);
    return true;
}

bool Semaphore::Wait(std::optional<Milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    auto& s = *state_;
    if (TryTake(s.count)) return true;
    if (limit && limit->count() <= 0) return false;
    // Sleeps at once rather than spinning: a waiter that burns its time
    // slices loses the CPU to the threads that feed it, and under load comes
    // back too late to empty what they filled.
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        std::optional<std::chrono::nanoseconds> left;
        if (limit) {
            left = deadline - Clock::now();
            if (*left <= std::chrono::nanoseconds::zero()) return false;
        }
        s.sleepers.fetch_add(1, std::memory_order_seq_cst);
        FutexWait(s.count, 0, left);
        s.sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (TryTake(s.count)) return true;
    }
}

}  // namespace scanwire::platform
