#include "core/discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "core/limits.h"
#include "diagnostics/log.h"
#include "link/protocol.h"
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
    for (int reads = 0; reads < link::QueuedReports; ++reads) {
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

using platform::OpenFault;

ReportFit FitOf(platform::Device& device) {
    return FitOfReports(device.ReadReportLengths(), device.ReadPosScanLayout().has_value(),
                        device.ReadKeyboardLayout().has_value());
}

// Of the reasons several interfaces of one scanner gave, the one that tells
// the host most about what to do comes last here: access it may be granted
// first, a scanner merely gone while being opened last.
constexpr std::array LeastTellingFirst{OpenFault::NotFound,       OpenFault::Gone, OpenFault::NotAScanner,
                                       OpenFault::ReportsTooLong, OpenFault::Busy, OpenFault::SystemRefused,
                                       OpenFault::NoAccess};

std::ptrdiff_t Telling(OpenFault fault) {
    return std::find(LeastTellingFirst.begin(), LeastTellingFirst.end(), fault) - LeastTellingFirst.begin();
}

void KeepMoreTelling(std::optional<platform::OpenFailure>& kept, platform::OpenFailure failure) {
    if (!kept || Telling(failure.fault) > Telling(kept->fault)) kept = std::move(failure);
}

// A device found, with the most telling reason its other interfaces gave.
platform::OpenResult Found(std::unique_ptr<platform::Device> device, std::optional<platform::OpenFailure> others) {
    platform::OpenResult found(std::move(device));
    if (others) found.failure = std::move(*others);
    return found;
}

// The device found is refused: the reason, unless another interface of the
// scanner gave a more telling one (no access to the scanner's own
// collection beside one that cannot be read).
platform::OpenFailure Refusal(platform::OpenFailure refusal, platform::OpenFailure others) {
    return Telling(others.fault) > Telling(refusal.fault) ? std::move(others) : std::move(refusal);
}

std::string IdsText(int vid, int pid) {
    return wire::FormatDeviceIds(static_cast<unsigned>(vid), static_cast<unsigned>(pid)).data();
}

}  // namespace

platform::OpenResult FindDevice(const platform::InterfaceList& interfaces, int vid, int pid,
                                const platform::OpenWait& wait) {
    // Windows presents each top-level collection of a device as an interface
    // of its own: one without our reports would open, then deliver nothing
    // and refuse every command. A later one with both (or with a
    // point-of-sale scanner's scanned data) is taken instead.
    std::unique_ptr<platform::Device> firstOpened;
    // A scanner that also types as a keyboard (composite devices do) is read
    // through its scanner interface, never through the keyboard.
    std::unique_ptr<platform::Device> firstKeyboard;
    std::optional<platform::OpenFailure> failure;
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto listed = interfaces.At(index);
        if (!listed || !listed->Carries(vid, pid)) continue;
        auto opened = interfaces.Open(index, wait);
        if (!opened) {
            SCANWIRE_LOG_ERROR("open: %s", opened.failure.detail.c_str());
            KeepMoreTelling(failure, std::move(opened.failure));
            continue;
        }
        auto device = std::move(opened.device);
        const ReportFit fit = FitOf(*device);
        if (fit == ReportFit::Ours) return Found(std::move(device), std::move(failure));
        if (fit == ReportFit::Keyboard) {
            if (!firstKeyboard) firstKeyboard = std::move(device);
            continue;
        }
        if (fit == ReportFit::Mute) {
            // Its reads would fail at once, for ever.
            SCANWIRE_LOG_ERROR("open: %s: interface %d declares no input report: skipped", IdsText(vid, pid).c_str(),
                               index);
            KeepMoreTelling(failure, {OpenFault::NotAScanner, listed->path + ": it declares no input report"});
            continue;
        }
        if (firstOpened || firstKeyboard) continue;
        // The first that opens and cannot be read is refused, and the
        // search ends there: interfaces after it are not tried.
        if (fit == ReportFit::Refused) return Found(std::move(device), std::move(failure));
        firstOpened = std::move(device);
    }
    if (firstKeyboard) return Found(std::move(firstKeyboard), std::move(failure));
    if (firstOpened) return Found(std::move(firstOpened), std::move(failure));
    if (failure) return {failure->fault, std::move(failure->detail)};
    return {OpenFault::NotFound, "no HID interface carries " + IdsText(vid, pid)};
}

bool ListsMatching(const platform::InterfaceList& interfaces, int vid, int pid) {
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto listed = interfaces.At(index);
        if (listed && listed->Carries(vid, pid)) return true;
    }
    return false;
}

ScannerOrFailure OpenMatchingScanner(const platform::InterfaceList& interfaces, int vid, int pid,
                                     const platform::OpenWait& wait) {
    const std::string ids = IdsText(vid, pid);
    auto found = FindDevice(interfaces, vid, pid, wait);
    if (!found) {
        SCANWIRE_LOG_ERROR("open: no HID interface with %s could be opened (none present, or see above)", ids.c_str());
        return {std::nullopt, std::move(found.failure)};
    }
    auto& device = found.device;

    // A device whose lengths cannot be read is refused like one whose
    // lengths are too long: its reports could not be told apart.
    const auto lengths = device->ReadReportLengths();
    if (!lengths) {
        SCANWIRE_LOG_ERROR("open: %s: its report descriptor could not be read or understood", ids.c_str());
        return {std::nullopt,
                Refusal({OpenFault::NotAScanner, ids + ": its report descriptor could not be read or understood"},
                        std::move(found.failure))};
    }
    const ScannerProtocol protocol = ScannerProtocol::Of(*device);
    if (lengths->input > platform::MaxReportBytes || lengths->output > platform::MaxReportBytes) {
        const std::string_view kind = protocol.RefusalPrefix();
        char detail[256];
        std::snprintf(detail, sizeof detail,
                      "%s: %.*sreports of %d bytes in and %d out, longer than the %d the library takes", ids.c_str(),
                      static_cast<int>(kind.size()), kind.data(), lengths->input, lengths->output,
                      static_cast<int>(platform::MaxReportBytes));
        SCANWIRE_LOG_ERROR("open: %s", detail);
        return {std::nullopt, Refusal({OpenFault::ReportsTooLong, detail}, std::move(found.failure))};
    }
    device->SetInputQueue(link::QueuedReports);
    return {OpenedScanner{std::move(device), *lengths, protocol}, {}};
}

}  // namespace scanwire
