#include "platform/windows/raw_input/raw_keyboard_device.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "diagnostics/log.h"
#include "keystrokes/boot_report_synthesis.h"
#include "platform/windows/raw_input/raw_keyboard_listener.h"

namespace scanwire::platform::windows_os {

namespace {

using keystrokes::BootReport;

constexpr int DefaultQueueReports = 64;

class RawKeyboardDevice final : public Device, private RawKeyboardSubscriber {
public:
    RawKeyboardDevice(HANDLE rawDevice, Event ready) : rawDevice_(rawDevice), ready_(std::move(ready)) {}
    RawKeyboardDevice(const RawKeyboardDevice&) = delete;
    RawKeyboardDevice& operator=(const RawKeyboardDevice&) = delete;

    ~RawKeyboardDevice() override {
        if (lease_) lease_->Unsubscribe(*this);
    }

    std::optional<ReportLengths> ReadReportLengths() override {
        return ReportLengths{static_cast<std::uint16_t>(keystrokes::BootReportBytes), 0};
    }
    std::optional<PosScanLayout> ReadPosScanLayout() override { return std::nullopt; }
    std::optional<KeyboardLayout> ReadKeyboardLayout() override { return keystrokes::BootKeyboardLayout; }

    void SetInputQueue(int reports) override {
        const std::lock_guard lock(mutex_);
        queueLimit_ = static_cast<std::size_t>(std::max(reports, 1));
    }

    // Keys are heard from the first read on: none is held from before.
    bool DiscardHeldInput() override { return true; }

    ReadResult BeginRead(std::span<std::uint8_t> report) override {
        CancelRead();
        if (report.empty()) return {ReadProgress::Failed, 0};
        if (!lease_ && !Listen()) return {ReadProgress::Failed, 0};
        const std::lock_guard lock(mutex_);
        pending_ = report;
        return TakeReport();
    }

    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override {
        if (!ReadOutstanding()) return {ReadProgress::Failed, 0};
        const HANDLE handles[] = {reinterpret_cast<HANDLE>(ready_.NativeHandle()),
                                  reinterpret_cast<HANDLE>(wake.NativeHandle())};
        const DWORD waitLimit =
            limit ? static_cast<DWORD>(std::min<long long>(limit->count(), INFINITE - 1)) : INFINITE;
        const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, waitLimit);
        if (woken == WAIT_FAILED) {
            SCANWIRE_LOG_ERROR("read: waiting for a key failed: Windows error %lu",
                               static_cast<unsigned long>(::GetLastError()));
        }
        if (woken != WAIT_OBJECT_0) return {ReadProgress::Queued, 0};
        const std::lock_guard lock(mutex_);
        if (pending_.empty()) return {ReadProgress::Queued, 0};  // cancelled meanwhile
        return TakeReport();
    }

    // No read is ever under way in the system: the reports wait here, and
    // a cancel, from whichever thread, just forgets the caller's buffer.
    void CancelRead() override {
        const std::lock_guard lock(mutex_);
        pending_ = {};
    }

    WriteResult BeginWrite(std::span<const std::uint8_t>, Event&) override {
        SCANWIRE_LOG_ERROR("write: a keyboard read through Raw Input takes no reports");
        return {WriteProgress::Failed, 0};
    }
    WriteResult WaitWrite(Event&, Milliseconds) override { return {WriteProgress::Failed, 0}; }
    void CancelWrite() override {}

private:
    bool Listen() {
        auto lease = RawKeyboardListener::Take();
        if (!lease) return false;
        lease_.emplace(std::move(*lease));
        lease_->Subscribe(rawDevice_, *this);
        // A removal told before the subscription would never reach it.
        if (!RawDevicePresent(rawDevice_)) OnRemoved();
        return true;
    }

    bool ReadOutstanding() {
        const std::lock_guard lock(mutex_);
        return !pending_.empty();
    }

    // Under `mutex_`, with a read outstanding.
    ReadResult TakeReport() {
        if (!queue_.empty()) {
            const BootReport& report = queue_.front();
            std::copy_n(report.begin(), std::min(report.size(), pending_.size()), pending_.begin());
            queue_.pop_front();
            if (queue_.empty() && !gone_) ready_.Reset();
            pending_ = {};
            return {ReadProgress::Completed, keystrokes::BootReportBytes};
        }
        if (gone_) return {ReadProgress::Gone, 0};
        return {ReadProgress::Queued, 0};
    }

    // On the listener's thread.
    void OnKey(const keystrokes::ScanCode& code, bool down) override {
        const auto report = synthesis_.Apply(keystrokes::UsageOfScanCode(code), down);
        if (!report) return;
        const std::lock_guard lock(mutex_);
        if (gone_) return;
        if (queue_.size() >= queueLimit_) {
            SCANWIRE_LOG_ERROR("read: %lu key reports unread: the oldest is dropped",
                               static_cast<unsigned long>(queue_.size()));
            queue_.pop_front();
        }
        queue_.push_back(*report);
        ready_.Set();
    }

    void OnRemoved() override {
        const std::lock_guard lock(mutex_);
        gone_ = true;
        ready_.Set();
    }

    const HANDLE rawDevice_;
    keystrokes::BootReportSynthesis synthesis_;  // the listener's thread's

    std::mutex mutex_;
    std::deque<BootReport> queue_;  // under `mutex_`, as the next three
    std::size_t queueLimit_ = DefaultQueueReports;
    bool gone_ = false;
    std::span<std::uint8_t> pending_;  // the outstanding read's buffer
    Event ready_;                      // set while a report waits or the keyboard has gone

    // Last, so that the subscription ends before anything it fills goes.
    std::optional<RawKeyboardListener::Lease> lease_;
};

}  // namespace

OpenResult OpenRawInputKeyboard(const std::wstring& devicePath, const std::string& pathText) {
    const HANDLE rawDevice = FindRawKeyboard(devicePath);
    if (rawDevice == nullptr) return {OpenFault::NotFound, pathText + ": a keyboard that Raw Input does not list"};
    auto ready = Event::Create();
    if (!ready) {
        return {OpenFault::SystemRefused,
                pathText + ": the system refused an event: Windows error " + std::to_string(::GetLastError())};
    }
    SCANWIRE_LOG_INFO("open: %s: a keyboard, read through Raw Input; its keys still reach the window with focus",
                      pathText.c_str());
    return OpenResult(std::make_unique<RawKeyboardDevice>(rawDevice, std::move(*ready)));
}

}  // namespace scanwire::platform::windows_os
