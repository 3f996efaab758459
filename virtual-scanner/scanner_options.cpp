#include "scanner_options.h"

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
    return std::nullopt;
}

}  // namespace scanwire::sim
