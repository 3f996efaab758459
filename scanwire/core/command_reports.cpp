// WriteUsb: a host's bytes to the scanner as a sequence of command reports,
// one after the other, each written in full within its limit.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/library_state.h"
#include "diagnostics/log.h"
#include "scanwire/scanwire.h"

namespace scanwire {

namespace {

using platform::WriteProgress;

constexpr std::uint8_t CommandReportId = 0xFD;
constexpr std::uint8_t CommandReportMarker = 0xFF;
// Report ID, payload count and marker in front, continuation mark behind.
constexpr unsigned CommandReportFraming = 4;

// Report `index` of `count` for `data`: ID, payload count, marker, the
// payload from index * payload on, zeros, and the continuation mark last.
void ComposeCommandReport(std::span<std::uint8_t> report, const std::uint8_t* data, unsigned long len,
                          unsigned long index, unsigned long count) {
    const unsigned long payload = report.size() - CommandReportFraming;
    const bool last = index == count - 1;
    const unsigned long carried = last ? len - (count - 1) * payload : payload;
    std::fill(report.begin(), report.end(), 0);
    report[0] = CommandReportId;
    report[1] = static_cast<std::uint8_t>(carried);
    report[2] = CommandReportMarker;
    std::memcpy(report.data() + 3, data + index * payload, carried);
    report[report.size() - 1] = last ? 0 : 1;
}

// Writes one report and learns how many bytes went out. A write that has
// not ended within the limit is cancelled before we return, so nothing of
// this call is used after it.
bool WriteWholeReport(LibraryState& lib, std::span<const std::uint8_t> report) {
    auto& device = *lib.DeviceHandle;
    auto& finished = *lib.WriteEvent;
    finished.Reset();
    SCANWIRE_LOG_DEBUG("write: %zu bytes: %s", report.size(), diagnostics::Hex(report).c_str());
    auto write = device.BeginWrite(report, finished);
    if (write.progress == WriteProgress::Queued) {
        write = device.WaitWrite(finished, OutputReportLimit);
        if (write.progress == WriteProgress::Queued) {
            device.CancelWrite();
            SCANWIRE_LOG_ERROR("write: the device took no report within %lld ms: given up", static_cast<long long>(OutputReportLimit.count()));
            return false;
        }
    }
    if (write.progress != WriteProgress::Completed || write.byteCount != report.size()) SCANWIRE_LOG_ERROR("write: %s", write.progress == WriteProgress::Completed ? "the device took only part of a report" : "the device refused a report, or is gone");
    return write.progress == WriteProgress::Completed && write.byteCount == report.size();
}

}  // namespace

}  // namespace scanwire

using namespace scanwire;

extern "C" bool WriteUsb(const void* data, unsigned long len) {
    auto& lib = Library();
    if (!lib.DeviceHandle || !lib.WriteEvent || data == nullptr) return false;

    const unsigned reportLength = lib.OutputReportByteLength;
    // A device whose output reports have no room for payload takes no commands.
    if (reportLength <= CommandReportFraming) return false;
    const unsigned long payload = reportLength - CommandReportFraming;
    const unsigned long count = len / payload + (len % payload != 0 ? 1 : 0);

    std::array<std::uint8_t, MaxReportLength> buffer;
    const auto report = std::span(buffer).first(reportLength);
    for (unsigned long index = 0; index < count; ++index) {
        ComposeCommandReport(report, static_cast<const std::uint8_t*>(data), len, index, count);
        if (!WriteWholeReport(lib, report)) return false;
    }
    return true;
}
