// What a HID report descriptor says about reports. Report lengths, as the
// host's HID stack reports them: the longest input and the longest output
// report in bytes, one report-ID byte included (also when the device numbers
// no reports). Report fields: where each main item's bits sit in its report
// and which usages and collections name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scanwire::descriptor {

// The longest report a length can say, in bytes: longer ones are clamped.
inline constexpr std::uint16_t MaxDeclaredReportBytes = 0xFFFF;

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

// A usage with its page, as an extended usage carries it: the page in the
// high 16 bits, the usage ID in the low 16.
using Usage = std::uint32_t;

constexpr Usage MakeUsage(std::uint16_t page, std::uint16_t id) { return (Usage{page} << 16) | id; }
constexpr std::uint16_t UsagePageOf(Usage usage) { return static_cast<std::uint16_t>(usage >> 16); }

// One Usage (first == last) or one Usage Minimum..Maximum, in the order the
// descriptor names them.
struct UsageSpan {
    Usage first = 0;
    Usage last = 0;
    bool operator==(const UsageSpan&) const = default;
};

enum class ReportKind : std::uint8_t { Input, Output, Feature };

// Collection types as the descriptor numbers them.
inline constexpr std::uint8_t PhysicalCollection = 0x00;
inline constexpr std::uint8_t ApplicationCollection = 0x01;
inline constexpr std::uint8_t LogicalCollection = 0x02;

inline constexpr std::size_t NoCollection = static_cast<std::size_t>(-1);

struct Collection {
    std::uint8_t type = 0;
    Usage usage = 0;                    // the first usage named before it, 0 when none
    std::size_t parent = NoCollection;  // index in DescriptorFields::collections
};

// One Input, Output or Feature item.
struct ReportField {
    ReportKind kind = ReportKind::Input;
    std::uint8_t reportId = 0;  // 0 when the device numbers no reports
    // Counted from bit 0 of the first byte after the report-ID byte, that
    // byte's least significant bit first; reports of each kind and ID are
    // counted apart. Capped as the lengths are, so a field of an oversized
    // report may claim to start where no report of 64 KiB reaches.
    std::uint32_t bitOffset = 0;
    std::uint32_t reportSize = 0;   // bits per element
    std::uint32_t reportCount = 0;  // elements
    std::uint16_t usagePage = 0;    // the Usage Page in force at the item
    // Extended usages, pages resolved. A variable item's element i takes the
    // i-th usage these spans list, the last one when they run out; an array
    // item's elements hold indexes into the same list.
    std::vector<UsageSpan> usages;
    std::uint32_t flags = 0;                // the item's data: bit 0 constant, bit 1 variable
    Usage application = 0;                  // the innermost application collection's usage, 0 outside any
    std::size_t collection = NoCollection;  // the innermost collection, index in DescriptorFields::collections

    bool IsConstant() const { return (flags & 0x1) != 0; }
    bool IsVariable() const { return (flags & 0x2) != 0; }
    bool IsArray() const { return !IsVariable(); }
    // The bit just past the field's last element.
    std::uint64_t EndBit() const { return bitOffset + std::uint64_t{reportSize} * reportCount; }
};

struct DescriptorFields {
    std::vector<Collection> collections;  // in the order they open
    std::vector<ReportField> fields;      // in the order the descriptor declares them
    bool usesReportIds = false;
};

// Every main item's field, from the same walk as ParseReportLengths: empty
// exactly when it is. An End Collection that closes nothing is ignored, and
// collections left open close at the end.
std::optional<DescriptorFields> ParseReportFields(std::span<const std::uint8_t> descriptor);

// The longest report of one kind the fields place, in bytes with the
// report-ID byte, clamped as ParseReportLengths clamps: the same number it
// gives for that kind.
std::uint16_t LongestReport(const DescriptorFields& fields, ReportKind kind);

}  // namespace scanwire::descriptor
