// The hello on Linux: a SOCK_SEQPACKET connection carries it, and the output
// channel, the host's end of a fresh socket pair, travels with it as
// SCM_RIGHTS.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/protocol.h"
#include "os/linux/unique_fd.h"

namespace scanwire::link {

// Socket buffer that holds QueuedReports small packets, kernel overhead
// included.
inline constexpr int SocketBufferBytes = QueuedReports * 1024;

// Scanner side: one packet, the hello for `descriptor` with `channelEnd`
// attached. False when it did not go out whole at once.
bool SendHello(int connection, std::span<const std::uint8_t> descriptor, int channelEnd);

struct ReceivedHello {
    std::vector<std::uint8_t> descriptor;
    os::UniqueFd outputChannel;
};

// Host side: takes the hello waiting on `connection` without blocking;
// empty when none is there or it is not a hello with an output channel.
// Descriptors passed along with anything else are closed.
std::optional<ReceivedHello> ReceiveHello(int connection);

}  // namespace scanwire::link
