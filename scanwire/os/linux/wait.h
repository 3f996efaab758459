// poll() with a limit that survives interruptions by signals.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <span>

namespace scanwire::os {

// True when some descriptor is ready within `limit` (none: for ever); false
// on time-out or failure.
bool PollUntil(std::span<pollfd> fds, std::optional<std::chrono::milliseconds> limit);

}  // namespace scanwire::os
