// The dispatcher's semaphore: a count in user space, so that a count that is
// there is taken without a system call, and a Windows semaphore object that
// only sleepers wait on. Not std::counting_semaphore: under MinGW GCC 12 its
// blocking wait loses wake-ups.
#include <windows.h>

#include <atomic>
#include <climits>

#include "os/windows/unique_handle.h"
#include "os/windows/wait_limit.h"
#include "platform/platform.h"

namespace scanwire::platform {

struct Semaphore::State {
    std::int32_t maximum;
    // Counts not yet taken, less the threads asleep for one: below zero,
    // that many sleep on `sleepers`.
    std::atomic<std::int32_t> count{0};
    os::UniqueHandle sleepers;
};

std::optional<Semaphore> Semaphore::Create(std::int32_t maximum) {
    if (maximum <= 0) return std::nullopt;
    os::UniqueHandle sleepers(::CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr));
    if (!sleepers) return std::nullopt;
    auto state = std::make_unique<State>();
    state->maximum = maximum;
    state->sleepers = std::move(sleepers);
    return Semaphore(std::move(state));
}

Semaphore::Semaphore(std::unique_ptr<State> state) : state_(std::move(state)) {}
Semaphore::Semaphore(Semaphore&&) noexcept = default;
Semaphore& Semaphore::operator=(Semaphore&&) noexcept = default;
Semaphore::~Semaphore() = default;

bool Semaphore::Release() {
    std::int32_t count = state_->count.load(std::memory_order_relaxed);
    do {
        if (count >= state_->maximum) return false;
    } while (!state_->count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed));
    // Someone sleeps for this count: wake exactly one.
    if (count < 0) ::ReleaseSemaphore(state_->sleepers.get(), 1, nullptr);
    return true;
}

bool Semaphore::Wait(std::optional<Milliseconds> limit) {
    if (state_->count.fetch_sub(1, std::memory_order_acq_rel) > 0) return true;
    if (::WaitForSingleObject(state_->sleepers.get(), os::WaitLimit(limit)) == WAIT_OBJECT_0) return true;

    // Timed out: stop counting as a sleeper, unless a release already
    // counted on us; then its wake-up is ours and is taken at once.
    std::int32_t count = state_->count.load(std::memory_order_relaxed);
    while (count < 0) {
        if (state_->count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed)) {
            return false;
        }
    }
    ::WaitForSingleObject(state_->sleepers.get(), INFINITE);
    return true;
}

}  // namespace scanwire::platform
