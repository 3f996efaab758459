// The command output report: the one place that knows its layout, for the
// library that cuts a host's bytes into it and for the virtual scanner that
// joins them back.
//
//   0       report ID 0xFD
//   1       payload count n
//   2       marker 0xFF
//   3..     n payload bytes, then zero filler
//   L-1     1 when more of the same command follows, 0 on its last report
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scanwire::wire {

inline constexpr std::uint8_t CommandReportId = 0xFD;
inline constexpr std::uint8_t CommandPayloadMarker = 0xFF;
// Report ID, payload count and marker in front, continuation mark behind.
inline constexpr std::size_t CommandReportFraming = 4;
inline constexpr std::size_t CommandPayloadOffset = 3;

// Payload bytes a report of `reportLength` bytes carries; 0 when it has no
// room for any.
constexpr std::size_t CommandPayloadCapacity(std::size_t reportLength) {
    return reportLength > CommandReportFraming ? reportLength - CommandReportFraming : 0;
}

// How many reports of `reportLength` bytes carry `length` bytes; 0 for none
// and when the reports have no room for payload.
std::size_t CommandReportCount(std::size_t length, std::size_t reportLength);

// Fills the whole of `report` as report `index` of `count` carrying `data`:
// the payload from index * capacity on, the continuation mark on all but the
// last.
void ComposeCommandReport(std::span<std::uint8_t> report, std::span<const std::uint8_t> data,
                          std::size_t index, std::size_t count);

// Longest command a joiner keeps: a host that never ends one cannot grow
// memory without bound. The rest of a longer command is dropped up to its end.
inline constexpr std::size_t MaxJoinedCommand = std::size_t{1} << 20;

class CommandJoiner {
public:
    // outputLength: the declared output report length L, report ID included.
    explicit CommandJoiner(std::size_t outputLength) : outputLength_(outputLength) {}

    // Takes one output report and returns the whole command once this report
    // ends one. A report that is not a well-formed command report drops any
    // partial command. A packet longer than L is judged by its first L
    // bytes, as a device with an L-byte buffer would; a shorter one by its
    // own length.
    std::optional<std::vector<std::uint8_t>> Take(std::span<const std::uint8_t> report);

    // Drops any partial command.
    void Discard();

private:
    const std::size_t outputLength_;
    std::vector<std::uint8_t> partial_;
    bool overlong_ = false;  // dropping the rest of a command past the cap
};

}  // namespace scanwire::wire
