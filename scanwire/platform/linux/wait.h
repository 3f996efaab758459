// poll() with a limit that survives interruptions by signals.
#pragma once

#include <poll.h>

#include <optional>
#include <span>

#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// True when some descriptor is ready within `limit` (none: for ever); false
// on time-out or failure.
bool PollUntil(std::span<pollfd> fds, std::optional<Milliseconds> limit);

}  // namespace scanwire::platform::linux_os
