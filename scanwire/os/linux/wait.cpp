/*
 * Repeats poll() after each interrupting signal with only the time that is left, so signals cannot
 * stretch the limit.
 */
#include "os/linux/wait.h"

#include <cerrno>
#include <chrono>

namespace scanwire::os {

bool PollUntil(std::span<pollfd> fds, std::optional<std::chrono::milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        int timeoutMs = -1;
        if (limit) {
            // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would pass 0 and end
            // early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace scanwire::os
