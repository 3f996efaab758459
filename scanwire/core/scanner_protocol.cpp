#include "core/scanner_protocol.h"

#include "descriptor/pos_scan_report.h"
#include "diagnostics/log.h"
#include "keyboard/keyboard_reading.h"
#include "wire/scan_data_report.h"

namespace scanwire {

ScannerProtocol ScannerProtocol::Kit() { return ScannerProtocol(std::nullopt); }

ScannerProtocol ScannerProtocol::PosScan(const platform::PosScanLayout& layout) { return ScannerProtocol(layout); }

ScannerProtocol ScannerProtocol::Keyboard(const platform::KeyboardLayout& layout) {
    ScannerProtocol protocol(std::nullopt);
    protocol.keyboard_ = layout;
    protocol.typing_ = std::make_shared<keyboard::KeyboardReading>(layout);
    return protocol;
}

ScannerProtocol ScannerProtocol::Of(platform::Device& device) {
    if (const auto posScan = device.ReadPosScanLayout()) return PosScan(*posScan);
    if (const auto keyboard = device.ReadKeyboardLayout()) return Keyboard(*keyboard);
    return Kit();
}

void ScannerProtocol::StartAfresh() const {
    if (typing_) typing_->StartAfresh();
}

bool ScannerProtocol::SetKeyLayout(std::shared_ptr<const keyboard::KeyLayout> layout) const {
    if (!typing_) return false;
    typing_->SetKeyLayout(std::move(layout));
    return true;
}

std::string_view ScannerProtocol::RefusalPrefix() const {
    if (keyboard_) return "a keyboard-mode scanner with ";
    return posScan_ ? "a point-of-sale scanner (usage page 0x8C) with " : "";
}

std::optional<DecodedFragment> ScannerProtocol::Decode(std::span<const std::uint8_t> report) const {
    if (typing_) {
        const auto typed = typing_->Take(report);
        if (!typed) return std::nullopt;
        return DecodedFragment{typed->text, !typed->ends, {}};
    }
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
    if (keyboard_) return "write: a keyboard-mode scanner has no command channel: nothing sent";
    return "write: a point-of-sale scanner (usage page 0x8C) has no command channel of ours: nothing sent";
}

std::string_view ScannerProtocol::NoSerialNumberLine() const {
    if (keyboard_) return "serial number: a keyboard-mode scanner has no serial-number exchange";
    return "serial number: a point-of-sale scanner (usage page 0x8C) has no serial-number exchange of ours";
}

void ScannerProtocol::LogOpened() const {
    if (keyboard_) {
        SCANWIRE_LOG_INFO(
            "open: a keyboard-mode scanner (Generic Desktop / Keyboard): keys in report %d, typed out by the US layout",
            keyboard_->reportId);
    }
    if (posScan_) {
        SCANWIRE_LOG_INFO("open: a point-of-sale scanner (usage page 0x8C): scanned data in report %d, %u bytes each",
                          posScan_->reportId, posScan_->dataCapacity);
    }
}

}  // namespace scanwire
