#include "scanners/listing.h"

#include <chrono>
#include <optional>

#include "core/discovery.h"
#include "core/limits.h"
#include "descriptor/keyboard_report.h"
#include "descriptor/pos_scan_report.h"
#include "descriptor/report_descriptor.h"

namespace scanwire::scanners {

namespace {

// Discovery's rule; the protocol as ScannerProtocol::Of picks it.
sws_protocol ProtocolOf(const std::optional<platform::ReportLengths>& lengths, bool posScan, bool keyboard) {
    switch (FitOfReports(lengths, posScan, keyboard)) {
    case ReportFit::Ours:
        if (posScan) return SWS_PROTOCOL_HID_POS;
        return keyboard ? SWS_PROTOCOL_KEYBOARD : SWS_PROTOCOL_KIT;
    case ReportFit::Keyboard:
        return SWS_PROTOCOL_KEYBOARD;
    default:
        return SWS_PROTOCOL_UNKNOWN;
    }
}

// A virtual scanner says what it is only in its hello.
constexpr std::chrono::milliseconds VirtualAnswerLimit{200};

}  // namespace

std::deque<ListedScanner> ListScanners(const platform::InterfaceList& interfaces) {
    std::deque<ListedScanner> listed;
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        auto entry = interfaces.At(index);
        if (!entry) break;
        if (!entry->ids) continue;
        const auto ids = *entry->ids;
        const auto kind = entry->kind;

        ListedScanner scanner;
        scanner.path = std::move(entry->path);
        sws_protocol protocol = SWS_PROTOCOL_UNKNOWN;
        bool mayOpen = false;
        if (kind == platform::InterfaceKind::Hid) {
            auto details = interfaces.DetailsAt(index);
            mayOpen = details.mayOpen;
            if (!details.descriptor.empty()) {
                protocol = ProtocolOf(descriptor::ParseReportLengths(details.descriptor),
                                      descriptor::FindPosScanLayout(details.descriptor).has_value(),
                                      descriptor::FindKeyboardLayout(details.descriptor).has_value());
            } else if (auto device = interfaces.Open(index)) {
                protocol = ProtocolOf(device->ReadReportLengths(), device->ReadPosScanLayout().has_value(),
                                      device->ReadKeyboardLayout().has_value());
            }
            // Not one of ours, or nothing tells: a keyboard, a mouse.
            if (protocol == SWS_PROTOCOL_UNKNOWN) continue;
            scanner.manufacturer = std::move(details.manufacturer);
            scanner.product = std::move(details.product);
            scanner.serial = std::move(details.serial);
        } else {
            const platform::OpenWait wait{nullptr, VirtualAnswerLimit};
            if (auto device = interfaces.Open(index, wait)) {
                protocol = ProtocolOf(device->ReadReportLengths(), device->ReadPosScanLayout().has_value(),
                                      device->ReadKeyboardLayout().has_value());
            }
            // A scanner of this user's own: this user may open it.
            mayOpen = true;
        }
        sws_device_info& info = scanner.info;
        info.vid = static_cast<std::uint16_t>(ids.vid);
        info.pid = static_cast<std::uint16_t>(ids.pid);
        info.protocol = protocol;
        info.may_open = mayOpen ? 1 : 0;
        info.is_virtual = kind == platform::InterfaceKind::VirtualScanner ? 1 : 0;
        listed.push_back(std::move(scanner));
        // The texts are pointed at once the strings have their place.
        ListedScanner& placed = listed.back();
        placed.info.path = placed.path.c_str();
        placed.info.manufacturer = placed.manufacturer.c_str();
        placed.info.product = placed.product.c_str();
        placed.info.serial = placed.serial.c_str();
    }
    return listed;
}

}  // namespace scanwire::scanners
