#include "platform/windows/hid/hid_device.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "diagnostics/log.h"
#include "os/windows/overlapped_operation.h"
#include "platform/described_device.h"
#include "platform/windows/hid/hid_sdk.h"
#include "platform/windows/hid/hid_transfer_rules.h"
#include "platform/windows/hid/pos_scan_caps.h"

namespace scanwire::platform::windows_os {

namespace {

using State = os::OverlappedOutcome::State;

unsigned long LastError() { return static_cast<unsigned long>(::GetLastError()); }

HANDLE HandleOf(const Event& event) { return reinterpret_cast<HANDLE>(event.NativeHandle()); }

// What the HID parser tells of the device's reports; lengths empty when it
// cannot be asked.
struct CapsReading {
    std::optional<ReportLengths> lengths;
    std::optional<PosScanLayout> posScan;
};

CapsReading ReadCaps(HANDLE handle) {
    PHIDP_PREPARSED_DATA raw = nullptr;
    if (!::HidD_GetPreparsedData(handle, &raw)) {
        SCANWIRE_LOG_ERROR("open: the device's report descriptor could not be had: Windows error %lu", LastError());
        return {};
    }
    const PreparsedData preparsed(raw);
    HIDP_CAPS caps{};
    const NTSTATUS status = ::HidP_GetCaps(preparsed.get(), &caps);
    if (status != HIDP_STATUS_SUCCESS) {
        SCANWIRE_LOG_ERROR("open: the HID parser could not read the device's reports: status 0x%08lx",
                           static_cast<unsigned long>(status));
        return {};
    }
    return {ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength},
            FindPosScanLayout(preparsed.get(), caps)};
}

class HidDevice final : public DescribedDevice {
public:
    HidDevice(os::UniqueHandle handle, std::optional<ReportLengths> lengths, std::optional<PosScanLayout> posScan)
        : DescribedDevice(lengths, posScan),
          handle_(std::move(handle)),
          // The class driver takes only reads of at least the declared length.
          readBuffer_(lengths ? lengths->input : 0),
          writeBuffer_(lengths ? lengths->output : 0) {}

    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    bool Valid() const { return read_.Valid() && write_.Valid(); }

    void SetInputQueue(int reports) override {
        if (!::HidD_SetNumInputBuffers(handle_.get(), static_cast<ULONG>(reports))) {
            SCANWIRE_LOG_ERROR("open: the driver would not keep %d input reports: Windows error %lu", reports,
                               LastError());
        }
    }

    // What the class driver's queue holds at the open is thrown away here.
    // Where the driver cannot (Wine's answers ERROR_NOT_SUPPORTED), the
    // logic reads it away as a burst.
    bool DiscardHeldInput() override {
        if (::HidD_FlushQueue(handle_.get())) return true;
        SCANWIRE_LOG_INFO("open: the driver would not flush its input queue (Windows error %lu): it is read away",
                          LastError());
        return false;
    }

    // A report that came as the last read was cancelled is handed over here,
    // as it would stay in the driver's queue had it come a moment later.
    ReadResult BeginRead(std::span<std::uint8_t> report) override {
        CancelRead();
        pendingReport_ = report;
        if (report.empty() || readBuffer_.empty()) return {ReadProgress::Failed, 0};
        return FinishRead(read_.Read(handle_.get(), readBuffer_));
    }

    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override {
        if (!read_.Pending()) return {ReadProgress::Failed, 0};
        const auto outcome = read_.Wait(limit, HandleOf(wake));
        if (outcome.state == State::Pending && outcome.error != 0) {
            SCANWIRE_LOG_ERROR("read: waiting for a report failed: Windows error %lu", outcome.error);
        }
        return FinishRead(outcome);
    }

    void CancelRead() override {
        const auto ended = read_.CancelKeeping();
        if (ended.cancelRefused != 0) {
            SCANWIRE_LOG_ERROR("read: an outstanding read could not be cancelled: Windows error %lu",
                               ended.cancelRefused);
        }
    }

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override {
        CancelWrite();
        if (writeBuffer_.empty()) {
            SCANWIRE_LOG_ERROR("write: the device declares no output report");
            return {WriteProgress::Failed, 0};
        }
        if (report.empty() || report.size() > writeBuffer_.size()) return {WriteProgress::Failed, 0};
        // The class driver takes only whole reports of the declared length.
        std::fill(std::copy(report.begin(), report.end(), writeBuffer_.begin()), writeBuffer_.end(), std::uint8_t{0});
        writeLength_ = report.size();
        const auto outcome = write_.Write(handle_.get(), writeBuffer_, HandleOf(finished));
        if (outcome.state == State::Pending) return {WriteProgress::Queued, 0};
        if (outcome.state != State::Done) {
            SCANWIRE_LOG_ERROR("write: the device refused a report: Windows error %lu", outcome.error);
            return {WriteProgress::Failed, 0};
        }
        return FinishWrite(outcome);
    }

    // `finished` is the write's own event: a close that signals it wakes the
    // wait with the write still under way.
    WriteResult WaitWrite(Event&, Milliseconds limit) override {
        if (!write_.Pending()) return {WriteProgress::Failed, 0};
        const auto outcome = write_.Wait(limit);
        if (outcome.state == State::Pending && outcome.error != 0) {
            SCANWIRE_LOG_ERROR("write: waiting for a report to go out failed: Windows error %lu", outcome.error);
        }
        return FinishWrite(outcome);
    }

    void CancelWrite() override {
        const auto ended = write_.Cancel();
        if (ended.cancelRefused != 0) {
            SCANWIRE_LOG_ERROR("write: an outstanding write could not be cancelled: Windows error %lu",
                               ended.cancelRefused);
        }
    }

private:
    ReadResult FinishRead(const os::OverlappedOutcome& outcome) {
        if (outcome.state == State::Pending) return {ReadProgress::Queued, 0};
        if (outcome.state != State::Done) {
            // A removed device is said once, by the logic.
            if (HidReadErrorMeansGone(static_cast<DWORD>(outcome.error))) return {ReadProgress::Gone, 0};
            SCANWIRE_LOG_ERROR("read: the device failed a read: Windows error %lu", outcome.error);
            return {ReadProgress::Failed, 0};
        }
        if (outcome.bytes == 0) {
            SCANWIRE_LOG_ERROR("read: the device failed a read: an empty report");
            return {ReadProgress::Failed, 0};
        }
        // The report's true length goes back even when the caller's buffer is
        // shorter, so a cut report is never taken for a whole one.
        const auto copied = std::min<std::size_t>({outcome.bytes, readBuffer_.size(), pendingReport_.size()});
        std::copy_n(readBuffer_.begin(), copied, pendingReport_.begin());
        return {ReadProgress::Completed, outcome.bytes};
    }

    // In bytes of the caller's report.
    WriteResult FinishWrite(const os::OverlappedOutcome& outcome) {
        if (outcome.state == State::Pending) return {WriteProgress::Queued, 0};
        if (outcome.state != State::Done) {
            SCANWIRE_LOG_ERROR("write: the device refused a report, or is gone: Windows error %lu", outcome.error);
            return {WriteProgress::Failed, 0};
        }
        const auto whole = HidReportBytesWritten(writeBuffer_.front(), writeBuffer_.size(), outcome.bytes);
        return {WriteProgress::Completed, std::min<std::size_t>(whole, writeLength_)};
    }

    os::UniqueHandle handle_;

    // The reading thread's.
    std::vector<std::uint8_t> readBuffer_;
    std::span<std::uint8_t> pendingReport_;

    // The writing thread's.
    std::vector<std::uint8_t> writeBuffer_;
    std::size_t writeLength_ = 0;

    // Last, so that they go first: each cancels what it has under way while
    // the handle and the buffers are still there.
    os::OverlappedOperation read_;
    os::OverlappedOperation write_;
};

}  // namespace

std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle) {
    const CapsReading caps = ReadCaps(handle.get());
    return MakeHidDevice(std::move(handle), caps.lengths, caps.posScan);
}

std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle, std::optional<ReportLengths> lengths,
                                      std::optional<PosScanLayout> posScan) {
    auto device = std::make_unique<HidDevice>(std::move(handle), lengths, posScan);
    if (!device->Valid()) return nullptr;  // the system refused an event: GetLastError says why
    return device;
}

}  // namespace scanwire::platform::windows_os
