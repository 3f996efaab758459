// The reader thread: reads the scanner's input reports one at a time,
// checks each against the scan-data report layout, joins the fragments of a
// message and commits each finished message.
#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "core/library_state.h"
#include "core/scan_data_report.h"
#include "core/worker_threads.h"
#include "diagnostics/log.h"

namespace scanwire {

namespace {

using platform::ReadProgress;

// After a failed read the next one usually fails at once too (the device
// has gone); pausing keeps the reader from spinning a core until the host
// closes it.
constexpr platform::Milliseconds PauseAfterFailedRead{5};

// Reads one report unless a stop or a time-out needs the reader first.
// Returns the read, with byteCount 0 unless it completed.
platform::ReadResult ReadOneReport(LibraryState& lib, std::span<std::uint8_t> report) {
    auto& device = *lib.DeviceHandle;
    lib.ReadEvent->Reset();
    auto read = device.BeginRead(report);
    if (read.progress == ReadProgress::Queued) {
        // A stop or time-out flagged before the reset above would otherwise
        // be slept through: look at both before waiting.
        if (lib.ReaderRunning && !lib.timing.TimeOutExpired) {
            read = device.WaitRead(*lib.ReadEvent, std::nullopt);
        }
        if (read.progress == ReadProgress::Queued) device.CancelRead();
    }
    if (read.progress != ReadProgress::Completed) read.byteCount = 0;
    return read;
}

// Appends the fragment, or drops it when the message would reach 4096 bytes.
void AppendFragment(Reassembly& reassembly, std::span<const std::uint8_t> fragment) {
    if (reassembly.ReassemblyLength + fragment.size() >= ReassemblyBytes) {
        if (!reassembly.ReassemblyOverflow) SCANWIRE_LOG_ERROR("receive: a message passed %d bytes: its further fragments are dropped and it is delivered incomplete", MaxMessageLength);
        reassembly.ReassemblyOverflow = true;
        return;
    }
    std::memcpy(reassembly.ReassemblyBuffer.get() + reassembly.ReassemblyLength, fragment.data(),
                fragment.size());
    reassembly.ReassemblyLength += static_cast<std::uint32_t>(fragment.size());
}

void TakeFragment(LibraryState& lib, const ScanDataReport& report) {
    auto& timing = lib.timing;
    switch (report.continuation) {
        case ContinuationFlag::LastFragment:
            timing.TimeOutExpired = false;
            timing.MessageInProgress = false;
            AppendFragment(lib.reassembly, report.fragment);
            CommitMessage(lib.reassembly.ReassemblyOverflow ? SCANWIRE_MESSAGE_INCOMPLETE
                                                            : SCANWIRE_MESSAGE_COMPLETE);
            break;
        case ContinuationFlag::MoreFollow:
            timing.TimeOutExpired = false;
            // Restart before in-progress: a watchdog that sees the message in
            // progress must also see the restart, or it would time the new
            // message from the end of the previous one.
            timing.RestartTiming = true;
            timing.MessageInProgress = true;
            AppendFragment(lib.reassembly, report.fragment);
            break;
    }
}

}  // namespace

void TakeInputReport(LibraryState& lib, std::span<const std::uint8_t> report) {
    if (const auto accepted = AcceptScanDataReport(report)) TakeFragment(lib, *accepted);
}

namespace {

// The reader thread's own report buffer; there is one reader at a time.
std::array<std::uint8_t, MaxReportLength> ReportBuffer;

void ReaderCycle(LibraryState& lib) {
    const auto report = std::span(ReportBuffer).first(lib.InputReportByteLength);
    platform::ReadResult read;
    if (lib.DeviceHandle && lib.ReadEvent) read = ReadOneReport(lib, report);
    if (read.byteCount > 0) SCANWIRE_LOG_DEBUG("read: %zu bytes: %s", read.byteCount, diagnostics::Hex(report.first(std::min(read.byteCount, report.size()))).c_str());

    // A time-out is handled before the new report is looked at.
    if (lib.timing.TimeOutExpired) {
        SCANWIRE_LOG_ERROR("receive: no next fragment within the %d ms time-out: a message of %u bytes is delivered incomplete", lib.ReceiveTimeOut.load(), lib.reassembly.ReassemblyLength);
        CommitMessage(SCANWIRE_MESSAGE_INCOMPLETE);
        lib.timing.TimeOutExpired = false;
    }

    // A report longer than the device's input length arrived cut: the rest of
    // the buffer holds an older report, so it is never taken.
    if (read.byteCount > report.size()) SCANWIRE_LOG_ERROR("read: a report longer than the declared %zu bytes is ignored", report.size());
    if (read.byteCount <= report.size()) TakeInputReport(lib, report.first(read.byteCount));
    if (read.progress == ReadProgress::Failed) std::this_thread::sleep_for(PauseAfterFailedRead);
}

}  // namespace

void ReaderThreadProc() { RunWorker(Library().ReaderRunning, ReaderCycle); }

}  // namespace scanwire
