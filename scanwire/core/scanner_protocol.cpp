#include "core/scanner_protocol.h"

#include "descriptor/pos_scan_report.h"
#include "diagnostics/log.h"
#include "wire/scan_data_report.h"

namespace scanwire {

ScannerProtocol ScannerProtocol::Kit() { return ScannerProtocol(std::nullopt); }

ScannerProtocol ScannerProtocol::PosScan(const platform::PosScanLayout& layout) { return ScannerProtocol(layout); }

ScannerProtocol ScannerProtocol::Of(platform::Device& device) { return ScannerProtocol(device.ReadPosScanLayout()); }

std::string_view ScannerProtocol::RefusalPrefix() const {
    return posScan_ ? "a point-of-sale scanner (usage page 0x8C) with " : "";
}

std::optional<DecodedFragment> ScannerProtocol::Decode(std::span<const std::uint8_t> report) const {
    if (posScan_) {
        auto scanned = descriptor::DecodePosScanReport(*posScan_, report);
        if (!scanned) return std::nullopt;
        return DecodedFragment{scanned->data, scanned->continued, std::move(scanned->symbology)};
    }
    const auto accepted = wire::AcceptScanDataReport(report);
    if (!accepted) return std::nullopt;
    return DecodedFragment{accepted->fragment, accepted->continuation == wire::ContinuationFlag::MoreFollow, {}};
}

std::string_view ScannerProtocol::NoCommandsLine() const {
    return "write: a point-of-sale scanner (usage page 0x8C) has no command channel of ours: nothing sent";
}

std::string_view ScannerProtocol::NoSerialNumberLine() const {
    return "serial number: a point-of-sale scanner (usage page 0x8C) has no serial-number exchange of ours";
}

void ScannerProtocol::LogOpened() const {
    if (posScan_) {
        SCANWIRE_LOG_INFO("open: a point-of-sale scanner (usage page 0x8C): scanned data in report %d, %u bytes each",
                          posScan_->reportId, posScan_->dataCapacity);
    }
}

}  // namespace scanwire
