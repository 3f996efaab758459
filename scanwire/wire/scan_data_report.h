// The scan-data input report: the one place that knows its layout, for the
// library that accepts it and for the virtual scanner that builds it.
//
//   0       report ID 2
//   1       fragment length n
//   2..4    start marker ] Q 1
//   5..     n fragment bytes, then zero filler
//   L-3..L-2  end marker Q Q
//   L-1     continuation flag: 0 last fragment, 1 more follow
//
// The library takes only 64-byte reports (n at most 56); a scanner may
// declare other lengths, and builds its reports to fit them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scanwire::wire {

inline constexpr std::uint8_t ScanDataReportId = 2;
inline constexpr std::size_t ScanDataReportLength = 64;
// ID, fragment length and the three start-marker bytes in front, end
// marker and continuation flag behind.
inline constexpr std::size_t ScanDataFraming = 8;
inline constexpr std::size_t FragmentOffset = 5;
inline constexpr std::size_t MaxFragmentLength = ScanDataReportLength - ScanDataFraming;
// Shorter reports cannot carry a single data byte.
inline constexpr std::size_t MinScanDataReportLength = ScanDataFraming + 1;

enum class ContinuationFlag : std::uint8_t { LastFragment = 0, MoreFollow = 1 };

struct ScanDataReport {
    std::span<const std::uint8_t> fragment;  // points into the report read
    ContinuationFlag continuation;
};

// The report's fragment and flag, or empty when the report is to be ignored:
// not exactly 64 bytes, another report ID, a broken marker, a continuation
// flag other than 0 or 1, or a fragment length that would reach past the
// report's data.
std::optional<ScanDataReport> AcceptScanDataReport(std::span<const std::uint8_t> report);

// Data bytes one report of `reportLength` bytes carries. The fragment length
// is one byte, so reports longer than 263 bytes still carry 255 at most and
// keep the rest as filler. reportLength is at least MinScanDataReportLength.
constexpr std::size_t FragmentCapacity(std::size_t reportLength) {
    const std::size_t room = reportLength - ScanDataFraming;
    return room < 255 ? room : 255;
}

// Fills the whole of `report` (at least MinScanDataReportLength bytes) with
// one fragment of at most FragmentCapacity(report.size()) bytes.
void BuildScanDataReport(std::span<std::uint8_t> report, std::span<const std::uint8_t> fragment,
                         ContinuationFlag continuation);

// A message as the scanner sends it: one report per FragmentCapacity bytes,
// each exactly reportLength bytes long, the flag set on all but the last. An
// empty message still makes one report, with no data.
std::vector<std::vector<std::uint8_t>> CutIntoScanDataReports(std::span<const std::uint8_t> message,
                                                              std::size_t reportLength);

}  // namespace scanwire::wire
