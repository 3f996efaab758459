// Joins the command reports a host writes back into the byte strings it
// sent. Each report (ID 0xFD) carries its payload count in byte 1, 0xFF in
// byte 2, up to L-4 payload bytes from byte 3, and in its last byte 1 when
// more of the same command follows, 0 when it is the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scanwire::sim {

// Longest command kept: a host that never ends one cannot grow memory
// without bound. The rest of a longer command is dropped up to its end.
inline constexpr std::size_t MaxJoinedCommand = std::size_t{1} << 20;

class CommandJoiner {
public:
    // outputLength: the declared output report length L, report ID included.
    explicit CommandJoiner(unsigned outputLength) : outputLength_(outputLength) {}

    // Takes one output report and returns the whole command once this report
    // ends one. A report that is not a well-formed command report drops any
    // partial command. A packet longer than L is judged by its first L
    // bytes, as a device with an L-byte buffer would; a shorter one by its
    // own length.
    std::optional<std::vector<std::uint8_t>> Take(std::span<const std::uint8_t> report);

    // Drops any partial command.
    void Discard();

private:
    const unsigned outputLength_;
    std::vector<std::uint8_t> partial_;
    bool overlong_ = false;  // dropping the rest of a command past the cap
};

}  // namespace scanwire::sim
