/*
 * Cuts a message into scan-data reports and reads a single report back. CutIntoScanDataReports
 * sizes each report and has BuildScanDataReport write the framing around its fragment;
 * AcceptScanDataReport tests that same framing. Nothing is remembered between reports, so joining
 * fragments by their flag falls to the caller.
 */
#include "wire/scan_data_report.h"

#include <algorithm>

namespace scanwire::wire {

namespace {

constexpr std::uint8_t StartMarker[] = {0x5D, 0x51, 0x31};
constexpr std::uint8_t EndMarker[] = {0x51, 0x51};

}  // namespace

std::optional<ScanDataReport> AcceptScanDataReport(std::span<const std::uint8_t> report) {
    const std::size_t length = report.size();
    // Comes first because the tests below index fixed offsets from both ends.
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
    // Keeps the cast below to the two named values of ContinuationFlag.
    if (flag > static_cast<std::uint8_t>(ContinuationFlag::MoreFollow)) return std::nullopt;
    // A fragment longer than the report's data area would be read from the
    // markers and beyond the report: such a report is malformed.
    if (fragmentLength > MaxFragmentLength) return std::nullopt;
    // The fragment is a view, so the report's buffer must outlive the result.
    return ScanDataReport{report.subspan(FragmentOffset, fragmentLength),
                          static_cast<ContinuationFlag>(flag)};
}

void BuildScanDataReport(std::span<std::uint8_t> report, std::span<const std::uint8_t> fragment,
                         ContinuationFlag continuation) {
    // Clears the filler, which nothing below writes: a 3-byte fragment in a 64-byte report leaves
    // offsets 8 to 60 zero.
    std::fill(report.begin(), report.end(), 0);
    report[0] = ScanDataReportId;
    report[1] = static_cast<std::uint8_t>(fragment.size());
    std::copy(std::begin(StartMarker), std::end(StartMarker), report.begin() + 2);
    std::copy(fragment.begin(), fragment.end(), report.begin() + FragmentOffset);
    std::copy(std::begin(EndMarker), std::end(EndMarker), report.end() - 3);
    report.back() = static_cast<std::uint8_t>(continuation);
}

std::vector<std::vector<std::uint8_t>> CutIntoScanDataReports(std::span<const std::uint8_t> message,
                                                              std::size_t reportLength) {
    // Must be at least 1, or offset would never advance for a message with data.
    const std::size_t capacity = FragmentCapacity(reportLength);
    std::vector<std::vector<std::uint8_t>> reports;
    std::size_t offset = 0;
    do {
        const std::size_t n = std::min(capacity, message.size() - offset);
        const auto fragment = message.subspan(offset, n);
        // Advanced before the flag is chosen, so the comparison asks whether bytes remain. With
        // 64-byte reports, 120 bytes go as 56, 56 and 8 with flags 1, 1, 0; 112 bytes make two
        // reports and no empty third.
        offset += n;
        auto& report = reports.emplace_back(reportLength);
        BuildScanDataReport(report, fragment,
                            offset < message.size() ? ContinuationFlag::MoreFollow
                                                    : ContinuationFlag::LastFragment);
    } while (offset < message.size());
    return reports;
}

}  // namespace scanwire::wire
