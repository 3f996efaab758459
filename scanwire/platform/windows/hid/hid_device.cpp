#include "platform/windows/hid/hid_device.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "diagnostics/log.h"
#include "os/windows/wait_limit.h"
#include "platform/windows/hid/hid_sdk.h"

namespace scanwire::platform::windows_os {

namespace {

unsigned long LastError() { return static_cast<unsigned long>(::GetLastError()); }

HANDLE HandleOf(const Event& event) { return reinterpret_cast<HANDLE>(event.NativeHandle()); }

struct PreparsedDataFreer {
    using pointer = PHIDP_PREPARSED_DATA;
    void operator()(PHIDP_PREPARSED_DATA data) const { ::HidD_FreePreparsedData(data); }
};

std::optional<ReportLengths> ReadCapsLengths(HANDLE handle) {
    PHIDP_PREPARSED_DATA raw = nullptr;
    if (!::HidD_GetPreparsedData(handle, &raw)) {
        SCANWIRE_LOG_ERROR("open: the device's report descriptor could not be had: Windows error %lu", LastError());
        return std::nullopt;
    }
    const std::unique_ptr<std::remove_pointer_t<PHIDP_PREPARSED_DATA>, PreparsedDataFreer> preparsed(raw);
    HIDP_CAPS caps{};
    const NTSTATUS status = ::HidP_GetCaps(preparsed.get(), &caps);
    if (status != HIDP_STATUS_SUCCESS) {
        SCANWIRE_LOG_ERROR("open: the HID parser could not read the device's reports: status 0x%08lx",
                           static_cast<unsigned long>(status));
        return std::nullopt;
    }
    return ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength};
}

class HidDevice final : public Device {
public:
    HidDevice(os::UniqueHandle handle, std::optional<ReportLengths> lengths, os::UniqueHandle readDone)
        : handle_(std::move(handle)),
          lengths_(lengths),
          readDone_(std::move(readDone)),
          // The class driver takes only reads of at least the declared length.
          readBuffer_(lengths ? lengths->input : 0),
          writeBuffer_(lengths ? lengths->output : 0) {}

    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    ~HidDevice() override {
        // The driver must be done with the buffers and OVERLAPPEDs before they go.
        CancelRead();
        CancelWrite();
    }

    std::optional<ReportLengths> ReadReportLengths() override { return lengths_; }

    void SetInputQueue(int reports) override {
        if (!::HidD_SetNumInputBuffers(handle_.get(), static_cast<ULONG>(reports))) {
            SCANWIRE_LOG_ERROR("open: the driver would not keep %d input reports: Windows error %lu", reports,
                               LastError());
        }
    }

    ReadResult BeginRead(std::span<std::uint8_t> report) override {
        CancelRead();
        pendingReport_ = report;
        if (report.empty() || readBuffer_.empty()) return {ReadProgress::Failed, 0};
        if (heldLength_) {
            const std::size_t length = *heldLength_;
            heldLength_.reset();
            return Deliver(length);
        }
        readOverlapped_ = OVERLAPPED{};
        readOverlapped_.hEvent = readDone_.get();
        if (::ReadFile(handle_.get(), readBuffer_.data(), static_cast<DWORD>(readBuffer_.size()), nullptr,
                       &readOverlapped_)) {
            return FinishRead();
        }
        if (::GetLastError() == ERROR_IO_PENDING) {
            reading_ = true;
            return {ReadProgress::Queued, 0};
        }
        SCANWIRE_LOG_ERROR("read: the device is gone or failing (unplugged?): Windows error %lu", LastError());
        return {ReadProgress::Failed, 0};
    }

    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override {
        if (!reading_) return {ReadProgress::Failed, 0};
        // A report that is there wins over a wake-up that came with it: the
        // lowest signalled index is the one reported.
        const HANDLE waitFor[] = {readDone_.get(), HandleOf(wake)};
        const DWORD woken = ::WaitForMultipleObjects(2, waitFor, FALSE, os::WaitLimit(limit));
        if (woken == WAIT_OBJECT_0) {
            DWORD transferred = 0;
            if (!::GetOverlappedResult(handle_.get(), &readOverlapped_, &transferred, FALSE) &&
                ::GetLastError() == ERROR_IO_INCOMPLETE) {
                return {ReadProgress::Queued, 0};
            }
            reading_ = false;
            return FinishRead();
        }
        if (woken == WAIT_FAILED) SCANWIRE_LOG_ERROR("read: waiting for a report failed: Windows error %lu", LastError());
        return {ReadProgress::Queued, 0};
    }

    void CancelRead() override {
        if (!reading_) return;
        reading_ = false;
        // CancelIoEx, not CancelIo: the read may have been started on another thread.
        if (!::CancelIoEx(handle_.get(), &readOverlapped_) && ::GetLastError() != ERROR_NOT_FOUND) {
            SCANWIRE_LOG_ERROR("read: an outstanding read could not be cancelled: Windows error %lu", LastError());
        }
        DWORD transferred = 0;
        // A report that came as the read was cancelled is kept for the next
        // read, as it would stay in the driver's queue had it come a moment later.
        if (::GetOverlappedResult(handle_.get(), &readOverlapped_, &transferred, TRUE) && transferred > 0) {
            heldLength_ = transferred;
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
        writeOverlapped_ = OVERLAPPED{};
        writeOverlapped_.hEvent = HandleOf(finished);
        if (::WriteFile(handle_.get(), writeBuffer_.data(), static_cast<DWORD>(writeBuffer_.size()), nullptr,
                        &writeOverlapped_)) {
            return FinishWrite();
        }
        if (::GetLastError() == ERROR_IO_PENDING) {
            writing_ = true;
            return {WriteProgress::Queued, 0};
        }
        SCANWIRE_LOG_ERROR("write: the device refused a report: Windows error %lu", LastError());
        return {WriteProgress::Failed, 0};
    }

    WriteResult WaitWrite(Event& finished, Milliseconds limit) override {
        if (!writing_) return {WriteProgress::Failed, 0};
        const DWORD woken = ::WaitForSingleObject(HandleOf(finished), os::WaitLimit(limit));
        if (woken != WAIT_OBJECT_0) {
            if (woken == WAIT_FAILED) {
                SCANWIRE_LOG_ERROR("write: waiting for a report to go out failed: Windows error %lu", LastError());
            }
            return {WriteProgress::Queued, 0};
        }
        DWORD transferred = 0;
        if (!::GetOverlappedResult(handle_.get(), &writeOverlapped_, &transferred, FALSE) &&
            ::GetLastError() == ERROR_IO_INCOMPLETE) {
            return {WriteProgress::Queued, 0};
        }
        writing_ = false;
        return FinishWrite();
    }

    void CancelWrite() override {
        if (!writing_) return;
        writing_ = false;
        if (!::CancelIoEx(handle_.get(), &writeOverlapped_) && ::GetLastError() != ERROR_NOT_FOUND) {
            SCANWIRE_LOG_ERROR("write: an outstanding write could not be cancelled: Windows error %lu", LastError());
        }
        // Waits for the driver to let go of the OVERLAPPED and the caller's event.
        DWORD transferred = 0;
        ::GetOverlappedResult(handle_.get(), &writeOverlapped_, &transferred, TRUE);
    }

private:
    // The read on readOverlapped_ has ended: its outcome.
    ReadResult FinishRead() {
        DWORD transferred = 0;
        if (!::GetOverlappedResult(handle_.get(), &readOverlapped_, &transferred, FALSE)) {
            SCANWIRE_LOG_ERROR("read: the device is gone or failing (unplugged?): Windows error %lu", LastError());
            return {ReadProgress::Failed, 0};
        }
        if (transferred == 0) {
            SCANWIRE_LOG_ERROR("read: the device is gone or failing (unplugged?): an empty report");
            return {ReadProgress::Failed, 0};
        }
        return Deliver(transferred);
    }

    // Hands the report in readBuffer_ to the caller. Its true length goes
    // back even when the caller's buffer is shorter, so a cut report is
    // never taken for a whole one.
    ReadResult Deliver(std::size_t length) {
        const auto copied = std::min({length, readBuffer_.size(), pendingReport_.size()});
        std::copy_n(readBuffer_.begin(), copied, pendingReport_.begin());
        return {ReadProgress::Completed, length};
    }

    // The write on writeOverlapped_ has ended: its outcome, in bytes of the
    // caller's report.
    WriteResult FinishWrite() {
        DWORD transferred = 0;
        if (!::GetOverlappedResult(handle_.get(), &writeOverlapped_, &transferred, FALSE)) {
            SCANWIRE_LOG_ERROR("write: the device refused a report, or is gone: Windows error %lu", LastError());
            return {WriteProgress::Failed, 0};
        }
        return {WriteProgress::Completed, std::min<std::size_t>(transferred, writeLength_)};
    }

    os::UniqueHandle handle_;
    std::optional<ReportLengths> lengths_;

    // The reading thread's.
    os::UniqueHandle readDone_;  // the read's OVERLAPPED event
    OVERLAPPED readOverlapped_{};
    std::vector<std::uint8_t> readBuffer_;
    std::span<std::uint8_t> pendingReport_;
    bool reading_ = false;
    std::optional<std::size_t> heldLength_;  // a report in readBuffer_ not yet handed over

    // The writing thread's.
    OVERLAPPED writeOverlapped_{};
    std::vector<std::uint8_t> writeBuffer_;
    std::size_t writeLength_ = 0;
    bool writing_ = false;
};

}  // namespace

std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle) {
    const auto lengths = ReadCapsLengths(handle.get());
    return MakeHidDevice(std::move(handle), lengths);
}

std::unique_ptr<Device> MakeHidDevice(os::UniqueHandle handle, std::optional<ReportLengths> lengths) {
    os::UniqueHandle readDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readDone) {
        SCANWIRE_LOG_ERROR("open: the system refused an event: Windows error %lu", LastError());
        return nullptr;
    }
    return std::make_unique<HidDevice>(std::move(handle), lengths, std::move(readDone));
}

}  // namespace scanwire::platform::windows_os
