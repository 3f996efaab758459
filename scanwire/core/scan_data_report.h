// The scan-data input report: the one place that knows its layout.
//
//   0       report ID 2
//   1       fragment length n (at most 56)
//   2..4    start marker ] Q 1
//   5..     n fragment bytes, then filler
//   61..62  end marker Q Q
//   63      continuation flag: 0 last fragment, 1 more follow
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace scanwire {

inline constexpr std::size_t ScanDataReportLength = 64;
inline constexpr std::uint8_t ScanDataReportId = 2;
inline constexpr std::size_t MaxFragmentLength = ScanDataReportLength - 8;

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

}  // namespace scanwire
