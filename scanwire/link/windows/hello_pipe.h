// The hello on Windows: the scanner writes it as the first message on its
// input pipe; the output channel is the pipe of the same name with ".out",
// which the host opens itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace scanwire::link {

// Host side: waits up to HelloLimit for the hello on a scanner's input
// pipe, opened overlapped; the descriptor it carries, or empty when none
// came whole.
std::optional<std::vector<std::uint8_t>> ReceiveHello(HANDLE pipe);

}  // namespace scanwire::link
