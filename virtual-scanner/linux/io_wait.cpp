/*
 * Builds the wake-up signal on an eventfd and the wait on poll(). Signal adds to the eventfd's
 * counter, which keeps the descriptor readable until Clear reads it, so a signal sent before the
 * wait begins still ends it.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "io_wait.h"

namespace scanwire::sim {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::runtime_error(std::string("cannot create eventfd: ") + std::strerror(errno));
}

WakeSignal::~WakeSignal() { ::close(fd_); }

void WakeSignal::Signal() {
    const std::uint64_t one = 1;
    // Can only fail when the counter is saturated, and then the thread is
    // due to wake anyway.
    [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
}

WaitItem WakeSignal::Item() const { return pollfd{fd_, POLLIN, 0}; }

bool WakeSignal::Seen(const WaitItem& item) const { return (item.revents & POLLIN) != 0; }

// One read sets the counter back to zero, however many signals it had gathered. With none pending
// the non-blocking read returns at once.
void WakeSignal::Clear() {
    std::uint64_t counter;
    [[maybe_unused]] ssize_t got = ::read(fd_, &counter, sizeof counter);
}

WaitOutcome WaitForAny(std::span<WaitItem> items, int timeoutMs) {
    const int ready = ::poll(items.data(), items.size(), timeoutMs);
    if (ready > 0) return WaitOutcome::Ready;
    if (ready == 0) return WaitOutcome::TimedOut;
    return errno == EINTR ? WaitOutcome::Interrupted : WaitOutcome::Failed;
}

}  // namespace scanwire::sim
