#include "core/discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>

#include "core/limits.h"
#include "diagnostics/log.h"
#include "wire/command_report.h"
#include "wire/device_ids.h"
#include "wire/scan_data_report.h"

namespace scanwire {

namespace {

using platform::ReadProgress;
using Clock = std::chrono::steady_clock;

}  // namespace

void DrainStaleInput(platform::Device& device, platform::Event& readEvent, const std::atomic<bool>& keepGoing) {
    if (device.DiscardHeldInput()) return;
    // The reports held before the open come in one burst right behind it;
    // the first gap ends it. Whatever comes later is the scanner scanning
    // now, and the drain ends at its limit however busy the scanner is.
    const auto deadline = Clock::now() + DrainLimit;
    std::array<std::uint8_t, platform::MaxReportBytes> drainBuffer;
    for (int reads = 0; reads < InputQueueReports; ++reads) {
        readEvent.Reset();
        auto read = device.BeginRead(drainBuffer);
        if (read.progress == ReadProgress::Queued) {
            const auto left = std::chrono::ceil<platform::Milliseconds>(deadline - Clock::now());
            if (keepGoing && left.count() > 0) read = device.WaitRead(readEvent, std::min(left, DrainGapLimit));
            if (read.progress == ReadProgress::Queued) {
                device.CancelRead();
                return;  // a gap, the limit, or told to stop
            }
        }
        if (read.progress != ReadProgress::Completed || read.byteCount == 0) return;
        if (Clock::now() >= deadline) return;
    }
}

ReportFit FitOfReports(const std::optional<platform::ReportLengths>& lengths, bool posScan, bool keyboard) {
    if (!lengths || lengths->input > platform::MaxReportBytes || lengths->output > platform::MaxReportBytes)
        return ReportFit::Refused;
    if (lengths->input == 0) return ReportFit::Mute;
    const bool scans = lengths->input == wire::ScanDataReportLength;
    const bool commands = wire::CommandPayloadCapacity(lengths->output) > 0;
    if (scans && commands) return ReportFit::Ours;
    // A scanner of another kind (a point-of-sale scanner's scanned data, a
    // keyboard's keys) needs neither; the point-of-sale scanner's reports
    // come first, as in ScannerProtocol::Of.
    if (posScan) return ReportFit::Ours;
    return keyboard ? ReportFit::Keyboard : ReportFit::Lacking;
}

namespace {

ReportFit FitOf(platform::Device& device) {
    return FitOfReports(device.ReadReportLengths(), device.ReadPosScanLayout().has_value(),
                        device.ReadKeyboardLayout().has_value());
}

}  // namespace

std::unique_ptr<platform::Device> FindDevice(const platform::InterfaceList& interfaces, int vid, int pid,
                                             const platform::OpenWait& wait) {
    // Windows presents each top-level collection of a device as an interface
    // of its own: one without our reports would open, then deliver nothing
    // and refuse every command. A later one with both (or with a
    // point-of-sale scanner's scanned data) is taken instead.
    std::unique_ptr<platform::Device> firstOpened;
    // A scanner that also types as a keyboard (composite devices do) is read
    // through its scanner interface, never through the keyboard.
    std::unique_ptr<platform::Device> firstKeyboard;
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto path = interfaces.PathAt(index);
        if (!path || !wire::PathMatchesIds(*path, vid, pid)) continue;
        auto device = interfaces.Open(index, wait);
        if (!device) continue;
        const ReportFit fit = FitOf(*device);
        if (fit == ReportFit::Ours) return device;
        if (fit == ReportFit::Keyboard) {
            if (!firstKeyboard) firstKeyboard = std::move(device);
            continue;
        }
        if (fit == ReportFit::Mute) {
            // Its reads would fail at once, for ever.
            SCANWIRE_LOG_ERROR("open: vid_%04x&pid_%04x: interface %d declares no input report: skipped", vid, pid,
                               index);
            continue;
        }
        if (firstOpened || firstKeyboard) continue;
        // The first that opens and cannot be read is refused, and the
        // search ends there: interfaces after it are not tried.
        if (fit == ReportFit::Refused) return device;
        firstOpened = std::move(device);
    }
    return firstKeyboard ? std::move(firstKeyboard) : std::move(firstOpened);
}

bool ListsMatching(const platform::InterfaceList& interfaces, int vid, int pid) {
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto path = interfaces.PathAt(index);
        if (path && wire::PathMatchesIds(*path, vid, pid)) return true;
    }
    return false;
}

std::optional<OpenedScanner> OpenMatchingScanner(const platform::InterfaceList& interfaces, int vid, int pid,
                                                 const platform::OpenWait& wait) {
    auto device = FindDevice(interfaces, vid, pid, wait);
    if (!device) {
        SCANWIRE_LOG_ERROR("open: no HID interface with vid_%04x&pid_%04x could be opened (none present, or see above)",
                           vid, pid);
        return std::nullopt;
    }

    // A device whose lengths cannot be read is refused like one whose
    // lengths are too long: its reports could not be told apart.
    const auto lengths = device->ReadReportLengths();
    if (!lengths) {
        SCANWIRE_LOG_ERROR("open: vid_%04x&pid_%04x: its report descriptor could not be read or understood", vid, pid);
        return std::nullopt;
    }
    const ScannerProtocol protocol = ScannerProtocol::Of(*device);
    if (lengths->input > platform::MaxReportBytes || lengths->output > platform::MaxReportBytes) {
        const std::string_view kind = protocol.RefusalPrefix();
        SCANWIRE_LOG_ERROR(
            "open: vid_%04x&pid_%04x: %.*sreports of %d bytes in and %d out, longer than the %d the library takes", vid,
            pid, static_cast<int>(kind.size()), kind.data(), lengths->input, lengths->output,
            static_cast<int>(platform::MaxReportBytes));
        return std::nullopt;
    }
    device->SetInputQueue(InputQueueReports);
    return OpenedScanner{std::move(device), *lengths, protocol};
}

}  // namespace scanwire
