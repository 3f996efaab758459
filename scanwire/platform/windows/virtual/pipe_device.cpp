#include "platform/windows/virtual/pipe_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "diagnostics/log.h"
#include "link/protocol.h"
#include "link/windows/pipe_io.h"
#include "os/windows/error_text.h"
#include "platform/windows/read_gone.h"

namespace scanwire::platform::windows_os {

namespace {

using State = os::OverlappedOutcome::State;

}  // namespace

std::unique_ptr<PipeDevice> PipeDevice::Make(os::UniqueHandle input, os::UniqueHandle output,
                                             std::optional<ReportLengths> lengths,
                                             std::optional<PosScanLayout> posScan) {
    auto device = std::make_unique<PipeDevice>(std::move(input), std::move(output), lengths, posScan);
    if (!device->read_.Valid() || !device->write_.Valid() || !device->ack_.Valid()) return nullptr;
    return device;
}

PipeDevice::PipeDevice(os::UniqueHandle input, os::UniqueHandle output, std::optional<ReportLengths> lengths,
                       std::optional<PosScanLayout> posScan)
    : DescribedDevice(lengths, posScan), input_(std::move(input)), output_(std::move(output)) {}

void PipeDevice::SetInputQueue(int) {
    // Nothing to ask: the scanner sizes its pipe's buffer for the host
    // stack's queue and keeps its own queue of reports besides.
}

// A report that came as the last read was cancelled is handed over here: on
// a pipe it is gone from the pipe once read.
ReadResult PipeDevice::BeginRead(std::span<std::uint8_t> report) {
    report_ = report;
    if (report.empty()) return {ReadProgress::Failed, 0};
    if (read_.Pending()) return TakeRead(read_.Poll());
    const std::size_t length = std::min(report.size(), readBuffer_.size());
    return TakeRead(read_.Read(input_.get(), std::span(readBuffer_).first(length)));
}

// A report longer than the buffer is read away whole and handed over with
// its true length, so the caller refuses it rather than take its first part
// for a report.
ReadResult PipeDevice::TakeRead(Outcome outcome) {
    switch (outcome.state) {
    case State::Pending:
        return {ReadProgress::Queued, 0};
    case State::MoreData:
        if (const auto rest = link::DiscardMessageRest(input_.get(), read_)) {
            outcome.bytes += static_cast<DWORD>(*rest);
            break;
        }
        outcome.error = ::GetLastError();
        [[fallthrough]];
    case State::Failed:
        // A scanner that closed its pipe is said once, by the logic.
        if (ReadErrorMeansGone(outcome.error)) return {ReadProgress::Gone, 0};
        SCANWIRE_LOG_ERROR("read: the device failed a read: %s", os::ErrorText(outcome.error).c_str());
        return {ReadProgress::Failed, 0};
    case State::Done:
        // A zero-byte message is no report; the pipe is still fine.
        break;
    }
    const std::size_t copied = std::min<std::size_t>({outcome.bytes, report_.size(), readBuffer_.size()});
    std::memcpy(report_.data(), readBuffer_.data(), copied);
    return {ReadProgress::Completed, outcome.bytes};
}

ReadResult PipeDevice::WaitRead(Event& wake, std::optional<Milliseconds> limit) {
    if (!read_.Pending()) return BeginRead(report_);
    return TakeRead(read_.Wait(limit, reinterpret_cast<HANDLE>(wake.NativeHandle())));
}

void PipeDevice::CancelRead() {
    read_.CancelKeeping();
    report_ = {};
}

WriteResult PipeDevice::BeginWrite(std::span<const std::uint8_t> report, Event&) {
    if (report.empty() || report.size() > MaxReportBytes) return {WriteProgress::Failed, 0};
    std::copy(report.begin(), report.end(), writeCopy_.begin());
    step_ = WriteStep::Sending;
    const Outcome sent = write_.Write(output_.get(), std::span(writeCopy_).first(report.size()));
    if (sent.state == State::Failed) return FailWrite();
    // Usually in the pipe at once; the answer is what the wait waits for.
    if (sent.state == State::Done) step_ = WriteStep::AwaitingAck;
    return {WriteProgress::Queued, 0};
}

// The answer's read, started when the first answer is awaited and kept
// pending across a write given up, so no answer is lost in a cancel.
os::OverlappedOutcome PipeDevice::NextAck(Milliseconds limit, HANDLE wake) {
    if (!ack_.Pending()) {
        const Outcome started = ack_.Read(output_.get(), ackBuffer_);
        if (started.state != State::Pending) return started;
    }
    return ack_.Wait(limit, wake);
}

// A close or the scanner going signals `finished`, which ends the wait.
WriteResult PipeDevice::WaitWrite(Event& finished, Milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const HANDLE wake = reinterpret_cast<HANDLE>(finished.NativeHandle());
    const auto deadline = Clock::now() + limit;
    while (step_ != WriteStep::Idle) {
        const auto left = std::max(Milliseconds{0}, std::chrono::ceil<Milliseconds>(deadline - Clock::now()));
        if (step_ == WriteStep::Sending) {
            const Outcome sent = write_.Wait(left, wake);
            if (sent.state == State::Pending) return {WriteProgress::Queued, 0};
            if (sent.state != State::Done) return FailWrite();
            step_ = WriteStep::AwaitingAck;
            continue;
        }
        const Outcome got = NextAck(left, wake);
        if (got.state == State::Pending) return {WriteProgress::Queued, 0};
        if (got.state != State::Done) return FailWrite();
        const auto taken =
            got.bytes == link::Ack{}.size() ? link::DecodeAck(std::span(ackBuffer_).first(got.bytes)) : std::nullopt;
        if (!taken) return FailWrite();  // not an answer
        if (answersToSkip_ > 0) {
            --answersToSkip_;
            continue;
        }
        step_ = WriteStep::Idle;
        finished.Set();
        return {WriteProgress::Completed, *taken};
    }
    return {WriteProgress::Failed, 0};  // no write was under way
}

void PipeDevice::CancelWrite() {
    if (step_ == WriteStep::Sending) {
        // A write that went out before the cancel took will still be answered.
        if (write_.Cancel().state == State::Done) ++answersToSkip_;
    } else if (step_ == WriteStep::AwaitingAck) {
        ++answersToSkip_;
    }
    step_ = WriteStep::Idle;
}

WriteResult PipeDevice::FailWrite() {
    if (step_ == WriteStep::Sending) write_.Cancel();
    step_ = WriteStep::Idle;
    return {WriteProgress::Failed, 0};
}

}  // namespace scanwire::platform::windows_os
