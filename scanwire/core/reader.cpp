#include "core/reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/scanner_absence.h"
#include "core/watchdog.h"
#include "descriptor/pos_scan_report.h"
#include "diagnostics/log.h"
#include "wire/scan_data_report.h"

namespace scanwire {

namespace {

using platform::ReadProgress;
using wire::ContinuationFlag;

// A failed read that is not the device going may pass; pausing keeps a
// device that fails for long from spinning a core. The pause doubles with
// each failure in a row, so one that fails for good wakes the reader only a
// few times a second.
constexpr platform::Milliseconds FirstPauseAfterFailedRead{5};
constexpr platform::Milliseconds LongestPauseAfterFailedRead{320};

// Until a close or a time-out wakes the reader.
void PauseAfterFailedRead(DeviceSession& session) {
    auto& pause = session.FailedReadPause;
    pause = pause.count() == 0 ? FirstPauseAfterFailedRead : std::min(pause * 2, LongestPauseAfterFailedRead);
    // Cleared, then the flags looked at: a stop or time-out flagged after
    // the clearing ends the pause.
    session.ReadEvent->Reset();
    if (session.Reader.running && !session.timing.TimeOutExpired) session.ReadEvent->Wait(pause);
}

// Reads one report unless a stop or a time-out needs the reader first.
// Returns the read, with byteCount 0 unless it completed. While reports
// flow, a read completes at once and the wake-up event is left alone: it is
// cleared only before the reader waits.
platform::ReadResult ReadOneReport(DeviceSession& session, std::span<std::uint8_t> report) {
    auto& device = *session.DeviceHandle;
    auto read = device.BeginRead(report);
    if (read.progress == ReadProgress::Queued) {
        // Cleared, then the flags looked at: a stop or time-out flagged
        // before the clearing is seen here, one after it wakes the wait.
        session.ReadEvent->Reset();
        if (session.Reader.running && !session.timing.TimeOutExpired) {
            read = device.WaitRead(*session.ReadEvent, std::nullopt);
        }
        if (read.progress == ReadProgress::Queued) device.CancelRead();
    }
    if (read.progress != ReadProgress::Completed) read.byteCount = 0;
    return read;
}

// Appends the fragment, or drops it when the message would reach ReassemblyBytes.
void AppendFragment(Reassembly& reassembly, std::span<const std::uint8_t> fragment) {
    if (reassembly.ReassemblyLength + fragment.size() >= ReassemblyBytes) {
        if (!reassembly.ReassemblyOverflow) {
            SCANWIRE_LOG_ERROR("receive: a message passed %d bytes: its further fragments are dropped and it is delivered incomplete",
                               MaxMessageLength);
        }
        reassembly.ReassemblyOverflow = true;
        return;
    }
    std::memcpy(reassembly.ReassemblyBuffer.data() + reassembly.ReassemblyLength, fragment.data(),
                fragment.size());
    reassembly.ReassemblyLength += static_cast<std::uint32_t>(fragment.size());
}

// One fragment of a message, from either kind of scanner.
struct Fragment {
    std::span<const std::uint8_t> data;
    bool moreFollow = false;
    std::string_view symbology;  // named by a point-of-sale scanner only
};

// A message keeps the first symbology one of its fragments names.
void NoteSymbology(Reassembly& reassembly, std::string_view symbology) {
    Symbology& kept = reassembly.MessageSymbology;
    if (symbology.size() != kept.size() || kept != Symbology{}) return;
    std::copy(symbology.begin(), symbology.end(), kept.begin());
}

void TakeFragment(DeviceSession& session, const Fragment& fragment) {
    auto& timing = session.timing;
    auto& reassembly = session.reassembly;
    timing.TimeOutExpired = false;
    NoteSymbology(reassembly, fragment.symbology);
    if (fragment.moreFollow) {
        TimeFragment(session);
        AppendFragment(reassembly, fragment.data);
        return;
    }
    timing.MessageInProgress = false;
    AppendFragment(reassembly, fragment.data);
    CommitMessage(session, reassembly.ReassemblyOverflow ? SCANWIRE_MESSAGE_INCOMPLETE : SCANWIRE_MESSAGE_COMPLETE);
}

}  // namespace

void CommitMessage(DeviceSession& session, MessageStatus status) {
    auto& reassembly = session.reassembly;
    if (reassembly.ReassemblyLength > 0) {
        session.ring.Commit(std::span(reassembly.ReassemblyBuffer).first(reassembly.ReassemblyLength), status,
                            reassembly.MessageSymbology);
    }
    reassembly.ReassemblyLength = 0;
    reassembly.ReassemblyOverflow = false;
    reassembly.MessageSymbology = {};
}

void TakeInputReport(DeviceSession& session, std::span<const std::uint8_t> report) {
    // A point-of-sale scanner's other reports (trigger, status) decode to
    // nothing, as malformed reports of our own scanner do.
    if (session.PosScan) {
        if (const auto scanned = descriptor::DecodePosScanReport(*session.PosScan, report)) {
            TakeFragment(session, {scanned->data, scanned->continued, scanned->symbology});
        }
        return;
    }
    if (const auto accepted = wire::AcceptScanDataReport(report)) {
        TakeFragment(session, {accepted->fragment, accepted->continuation == ContinuationFlag::MoreFollow, {}});
    }
}

void ReaderCycle(DeviceSession& session) {
    // The reader alone raises and lowers it.
    if (session.DeviceGone.load(std::memory_order_relaxed)) {
        AbsenceCycle(session);
        return;
    }
    const auto report = std::span(session.ReportBuffer).first(session.InputReportByteLength);
    const platform::ReadResult read = ReadOneReport(session, report);
    if (read.progress == ReadProgress::Gone) {
        TakeGone(session);
        return;
    }
    if (read.byteCount > 0) {
        SCANWIRE_LOG_DEBUG("read: %zu bytes: %s", read.byteCount,
                           diagnostics::Hex(report.first(std::min(read.byteCount, report.size()))).c_str());
    }

    // A report longer than the device's input length arrived cut: the rest of
    // the buffer holds an older report, so it is never taken.
    if (read.byteCount > report.size()) {
        SCANWIRE_LOG_ERROR("read: a report longer than the declared %zu bytes is ignored", report.size());
    } else {
        TakeInputReport(session, report.first(read.byteCount));
    }

    // A time-out is handled after the report read with it: a fragment that
    // was already waiting when the deadline came belongs to its message.
    if (session.timing.TimeOutExpired && TimeOutStands(session) && session.reassembly.ReassemblyLength > 0) {
        SCANWIRE_LOG_ERROR("receive: no next fragment within the time-out: a message of %u bytes is delivered incomplete",
                           session.reassembly.ReassemblyLength);
        CommitMessage(session, SCANWIRE_MESSAGE_INCOMPLETE);
    }
    // Relaxed: a flag asked for on its own, which orders nothing else.
    if (read.progress != ReadProgress::Queued) {
        session.ReadsFailing.store(read.progress == ReadProgress::Failed, std::memory_order_relaxed);
    }
    if (read.progress == ReadProgress::Failed) {
        PauseAfterFailedRead(session);
    } else if (read.progress == ReadProgress::Completed) {
        session.FailedReadPause = {};
    }
}

}  // namespace scanwire
