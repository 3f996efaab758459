// The hello on Windows: the scanner writes it as the first message on its
// input pipe; the output channel is the pipe of the same name with ".out",
// which the host opens itself.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/protocol.h"

namespace scanwire::link {

// Host side: waits up to `limit` for the hello on a scanner's input pipe,
// opened overlapped, or until `wake` (if any) is signalled; the descriptor
// it carries, or empty when none came whole.
std::optional<std::vector<std::uint8_t>> ReceiveHello(HANDLE pipe, std::chrono::milliseconds limit = HelloLimit,
                                                      HANDLE wake = nullptr);

}  // namespace scanwire::link
