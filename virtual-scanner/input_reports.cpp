/*
 * Turns one message into the input reports that carry it, choosing keystrokes, point-of-sale
 * reports or scan-data reports by the protocol in the settings.
 */
#include "input_reports.h"

#include "wire/pos_scanner.h"
#include "wire/scan_data_report.h"

namespace scanwire::sim {

std::vector<std::vector<std::uint8_t>> InputReports(std::span<const std::uint8_t> message,
                                                    const ScannerSettings& settings) {
    if (settings.protocol == ScannerProtocol::Keyboard) {
        std::string why;
        // TypeCode gives all keystrokes or none, so one character that cannot be typed empties the
        // whole result; the reason in why goes no further.
        const auto keystrokes =
            TypeCode(message, settings.controls, settings.enterAfterCode, settings.numberedReports, why);
        std::vector<std::vector<std::uint8_t>> reports;
        if (keystrokes) {
            for (const auto& keystroke : *keystrokes) reports.insert(reports.end(), keystroke.begin(), keystroke.end());
        }
        return reports;
    }
    const bool pos = settings.protocol == ScannerProtocol::HidPos;
    // Only the scan-data layout is cut to inputLength, so the point-of-sale protocol skips this
    // check.
    if (!pos && settings.inputLength < wire::MinScanDataReportLength) return {};
    auto reports = pos ? wire::CutIntoPosScanReports(message, settings.symbology)
                       : wire::CutIntoScanDataReports(message, settings.inputLength);
    // The layout's first byte is the report ID; a device that numbers no
    // reports sends none.
    if (!settings.numberedReports) {
        // Keyboard reports never get here: TypeCode leaves the ID out itself.
        for (auto& report : reports) report.erase(report.begin());
    }
    return reports;
}

}  // namespace scanwire::sim
