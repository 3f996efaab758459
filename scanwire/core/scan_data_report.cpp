#include "core/scan_data_report.h"

namespace scanwire {

namespace {

constexpr std::uint8_t StartMarker[] = {0x5D, 0x51, 0x31};
constexpr std::uint8_t EndMarker[] = {0x51, 0x51};
constexpr std::size_t FragmentOffset = 5;

}  // namespace

std::optional<ScanDataReport> AcceptScanDataReport(std::span<const std::uint8_t> report) {
    const std::size_t length = report.size();
    if (length != ScanDataReportLength) return std::nullopt;
    if (report[0] != ScanDataReportId) return std::nullopt;
    if (report[2] != StartMarker[0] || report[3] != StartMarker[1] || report[4] != StartMarker[2]) {
        return std::nullopt;
    }
    if (report[length - 3] != EndMarker[0] || report[length - 2] != EndMarker[1]) {
        return std::nullopt;
    }
    const std::uint8_t fragmentLength = report[1];
    const std::uint8_t flag = report[length - 1];
    if (flag > static_cast<std::uint8_t>(ContinuationFlag::MoreFollow)) return std::nullopt;
    // A fragment longer than the report's data area would be read from the
    // markers and beyond the report: such a report is malformed.
    if (fragmentLength > MaxFragmentLength) return std::nullopt;
    return ScanDataReport{report.subspan(FragmentOffset, fragmentLength),
                          static_cast<ContinuationFlag>(flag)};
}

}  // namespace scanwire
