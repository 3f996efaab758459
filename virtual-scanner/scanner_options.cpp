#include "scanner_options.h"

#include <algorithm>

#include "wire/pos_scanner.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::sim {

std::optional<std::string> CheckOptions(const VirtualScannerOptions& options) {
    if (options.vendorId > 0xFFFF || options.productId > 0xFFFF) return "vendor and product IDs must lie in 0..FFFF";
    for (unsigned length : {options.inputLength, options.outputLength}) {
        if (length < wire::MinDeclaredReportLength || length > wire::MaxDeclaredReportLength) {
            return "report length " + std::to_string(length) + " outside " +
                   std::to_string(wire::MinDeclaredReportLength) + ".." +
                   std::to_string(wire::MaxDeclaredReportLength);
        }
    }
    if (!options.numberedReports && options.through != PresentedThrough::Uhid) {
        return "--no-report-ids needs --uhid: only a scanner presented through uhid can number no reports";
    }
    const bool pos = options.protocol == ScannerProtocol::HidPos;
    if (!options.symbology.empty() && !pos) return "--symbology needs --protocol hid-pos";
    const bool keyboard = options.protocol == ScannerProtocol::Keyboard;
    if (!keyboard &&
        (options.keyPause.count() != 0 || !options.enterAfterCode || options.controls != ControlKeys::AltKeypad)) {
        return "--key-pause, --no-enter and --controls need --protocol keyboard";
    }
    const bool printable =
        std::all_of(options.symbology.begin(), options.symbology.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!options.symbology.empty() && (options.symbology.size() != wire::PosSymbologyLength || !printable)) {
        return "symbology " + options.symbology + ": an AIM identifier is three printable characters, such as ]E0";
    }
    return std::nullopt;
}

}  // namespace scanwire::sim
