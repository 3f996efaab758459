#include "core/command_writer.h"

#include <array>

#include "core/session_lease.h"
#include "diagnostics/log.h"
#include "wire/command_report.h"

namespace scanwire {

namespace {

using platform::WriteProgress;

// Writes one report and learns how many bytes went out. A write that has
// not ended within the limit is cancelled before we return, so nothing of
// this call is used after it.
bool WriteWholeReport(DeviceSession& session, std::span<const std::uint8_t> report) {
    auto& device = *session.DeviceHandle;
    auto& finished = *session.WriteEvent;
    finished.Reset();
    // Looked at after the reset: a close or the device going that signals
    // before it is seen here, one after it ends the wait below.
    if (session.Closing || session.DeviceGone) return false;
    SCANWIRE_LOG_DEBUG("write: %zu bytes: %s", report.size(), diagnostics::Hex(report).c_str());
    auto write = device.BeginWrite(report, finished);
    if (write.progress == WriteProgress::Queued) {
        write = device.WaitWrite(finished, OutputReportLimit);
        if (write.progress == WriteProgress::Queued) {
            device.CancelWrite();
            if (session.Closing || session.DeviceGone) {
                SCANWIRE_LOG_ERROR("write: the device was closed or went during the write: given up");
            } else {
                SCANWIRE_LOG_ERROR("write: the device took no report within %lld ms: given up",
                                   static_cast<long long>(OutputReportLimit.count()));
            }
            return false;
        }
    }
    if (write.progress != WriteProgress::Completed || write.byteCount != report.size()) {
        SCANWIRE_LOG_ERROR("write: %s", write.progress == WriteProgress::Completed ? "the device took only part of a report"
                                                                                  : "the device refused a report, or is gone");
        return false;
    }
    return true;
}

}  // namespace

bool WriteCommand(LibraryState& lib, const void* data, unsigned long len) {
    const SessionLease session(lib.leases);
    if (!session) return false;
    if (session->PosScan) {
        SCANWIRE_LOG_ERROR("write: a point-of-sale scanner (usage page 0x8C) has no command channel of ours: nothing sent");
        return false;
    }
    if (session->DeviceGone) {
        SCANWIRE_LOG_ERROR("write: the scanner is gone: nothing sent");
        return false;
    }
    return SendCommand(*session, data, len);
}

bool SendCommand(DeviceSession& session, const void* data, unsigned long len) {
    if (data == nullptr) return false;
    const std::lock_guard oneCommandAtATime(session.CommandInProgress);
    // Under the lock the reader holds to drop a gone device or put one back.
    if (session.DeviceGone || !session.DeviceHandle) return false;

    const std::size_t reportLength = session.OutputReportByteLength;
    // A device whose output reports have no room for payload takes no commands.
    if (wire::CommandPayloadCapacity(reportLength) == 0) return false;
    const auto bytes = std::span(static_cast<const std::uint8_t*>(data), len);
    const std::size_t count = wire::CommandReportCount(len, reportLength);

    std::array<std::uint8_t, MaxReportLength> buffer;
    const auto report = std::span(buffer).first(reportLength);
    for (std::size_t index = 0; index < count; ++index) {
        wire::ComposeCommandReport(report, bytes, index, count);
        if (!WriteWholeReport(session, report)) return false;
    }
    return true;
}

}  // namespace scanwire
