// Manual-reset events as eventfds: a non-zero counter is the signal, so the
// reader can poll one together with its device.
#include <poll.h>
#include <time.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "os/handover.h"
#include "os/linux/wait.h"
#include "platform/platform.h"

namespace scanwire::platform {

std::optional<Event> Event::Create() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return std::nullopt;
    return Event(fd);
}

Event::Event(Event&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

Event& Event::operator=(Event&& other) noexcept {
    if (this != &other) {
        if (native_ >= 0) ::close(static_cast<int>(native_));
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

Event::~Event() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

void Event::Set() {
    // A signal hands over what the signalling thread wrote before it.
    os::MarkHandedOver(this);
    const std::uint64_t one = 1;
    // Fails only when the counter is about to overflow: it is set either way.
    [[maybe_unused]] const auto written = ::write(static_cast<int>(native_), &one, sizeof one);
}

void Event::Reset() {
    std::uint64_t count;
    [[maybe_unused]] const auto read = ::read(static_cast<int>(native_), &count, sizeof count);
}

bool Event::Wait(std::optional<Milliseconds> limit) {
    pollfd event{static_cast<int>(native_), POLLIN, 0};
    const bool signalled = os::PollUntil(std::span(&event, 1), limit) && (event.revents & POLLIN);
    if (signalled) os::MarkTakenOver(this);
    return signalled;
}

bool Event::WaitUntil(SteadyTime deadline) {
    pollfd event{static_cast<int>(native_), POLLIN, 0};
    for (;;) {
        const auto left = std::max(deadline - std::chrono::steady_clock::now(), SteadyTime::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec relative{static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        const int ready = ::ppoll(&event, 1, &relative, nullptr);
        if (ready > 0 && (event.revents & POLLIN)) {
            os::MarkTakenOver(this);
            return true;
        }
        if (ready < 0 && errno != EINTR) return false;
        // The clock decides, so a wait never ends before its deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace scanwire::platform
