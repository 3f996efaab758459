// Report lengths from a HID report descriptor, as the host's HID stack
// reports them: the longest input and the longest output report in bytes,
// one report-ID byte included (also when the device numbers no reports).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace scanwire::descriptor {

struct ReportLengths {
    std::uint16_t input = 0;   // 0 when the device declares no input report
    std::uint16_t output = 0;  // 0 when the device declares no output report
    // Whether reports carry an ID byte on the wire. Read from a descriptor;
    // false where the host's HID stack reports the lengths and adds a 0 ID
    // byte itself (Windows), which it then strips again.
    bool usesReportIds = false;
};

// Empty when the descriptor is malformed: an item that runs past the end,
// a Pop without Push, more than 8 nested Pushes, or a report ID of 0 or one
// too large for its byte. Collections are not checked for balance, since
// they do not change any length. Lengths too large for 16 bits are clamped
// to 0xFFFF.
std::optional<ReportLengths> ParseReportLengths(std::span<const std::uint8_t> descriptor);

}  // namespace scanwire::descriptor
