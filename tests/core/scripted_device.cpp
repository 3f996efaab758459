/*
 * Plays a device from a script that a test fills and inspects, with one mutex guarding what the
 * two share. BeginRead notes the caller's buffer and completes at once if a report is queued;
 * otherwise WaitRead lends its event to the script, and Deliver or FailReads sets it. Writes are
 * recorded, then answered by the handler or held until the device is destroyed.
 */
#include "scripted_device.h"

#include <algorithm>

namespace scanwire::testing {

void DeviceScript::Deliver(const std::vector<Report>& reports) {
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), reports.begin(), reports.end());
    if (wake_) wake_->Set();
}

// Sets no event, so a read already waiting sleeps on; the report is found by the next look at the
// queue.
void DeviceScript::QueueUnseen(const std::vector<Report>& reports) {
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), reports.begin(), reports.end());
}

void DeviceScript::OnWrite(WriteHandler handler) {
    std::lock_guard lock(mutex_);
    onWrite_ = std::move(handler);
}

std::vector<Report> DeviceScript::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void DeviceScript::HoldWrites() {
    std::lock_guard lock(mutex_);
    holdWrites_ = true;
}

std::optional<bool> DeviceScript::HeldWriteEndedOnItsEvent() const {
    std::lock_guard lock(mutex_);
    return heldWriteEnded_;
}

void DeviceScript::FailReads() {
    std::lock_guard lock(mutex_);
    failReads_ = true;
    if (wake_) wake_->Set();  // the read waiting now fails too
}

int DeviceScript::ReadsBegun() const {
    std::lock_guard lock(mutex_);
    return readsBegun_;
}

ScriptedDevice::~ScriptedDevice() {
    std::lock_guard lock(script_->mutex_);
    script_->wake_ = nullptr;
    // The held write's event is used here, so it must outlive the device.
    if (heldWrite_) {
        heldWrite_->Set();
        script_->heldWriteEnded_ = heldWrite_->Wait(platform::Milliseconds{0});
    }
}

// The caller holds the mutex. A report longer than the buffer is cut, but its full size is
// returned: 64 bytes into 32 copies 32 and reports 64.
std::optional<platform::ReadResult> ScriptedDevice::TakeInput() {
    auto& input = script_->input_;
    if (input.empty()) return std::nullopt;
    const Report report = std::move(input.front());
    input.pop_front();
    std::copy_n(report.begin(), std::min(report.size(), pending_.size()), pending_.begin());
    return platform::ReadResult{platform::ReadProgress::Completed, report.size()};
}

platform::ReadResult ScriptedDevice::BeginRead(std::span<std::uint8_t> report) {
    std::lock_guard lock(script_->mutex_);
    pending_ = report;
    ++script_->readsBegun_;
    if (script_->failReads_) return {platform::ReadProgress::Failed, 0};
    if (auto read = TakeInput()) return *read;
    return {platform::ReadProgress::Queued, 0};
}

platform::ReadResult ScriptedDevice::WaitRead(platform::Event& wake, std::optional<platform::Milliseconds> limit) {
    {
        std::lock_guard lock(script_->mutex_);
        if (auto read = TakeInput()) return *read;
        // Set under the same lock as the look at the queue, so no delivery can slip in between
        // unnoticed. The lock is then let go, or Deliver could never get in to wake the read.
        script_->wake_ = &wake;
    }
    const bool woken = wake.Wait(limit);
    std::lock_guard lock(script_->mutex_);
    script_->wake_ = nullptr;
    if (woken) {
        if (script_->failReads_) return {platform::ReadProgress::Failed, 0};
        if (auto read = TakeInput()) return *read;
    }
    // A wait that timed out ends here without looking at the queue again.
    return {platform::ReadProgress::Queued, 0};
}

void ScriptedDevice::CancelRead() {
    std::lock_guard lock(script_->mutex_);
    pending_ = {};
}

platform::WriteResult ScriptedDevice::BeginWrite(std::span<const std::uint8_t> report, platform::Event& finished) {
    DeviceScript::WriteHandler handler;
    {
        std::lock_guard lock(script_->mutex_);
        script_->written_.emplace_back(report.begin(), report.end());
        handler = script_->onWrite_;
        if (script_->holdWrites_) {
            heldWrite_ = &finished;
            return {platform::WriteProgress::Queued, 0};
        }
    }
    // Outside the lock: a handler may deliver the scanner's answer.
    const std::size_t taken = handler ? handler(report) : report.size();
    return {platform::WriteProgress::Completed, taken};
}

platform::WriteResult ScriptedDevice::WaitWrite(platform::Event& finished, platform::Milliseconds limit) {
    finished.Wait(limit);
    // The wait's outcome is ignored: a held write stays queued even if its event was set.
    return {heldWrite_ ? platform::WriteProgress::Queued : platform::WriteProgress::Failed, 0};
}

}  // namespace scanwire::testing
