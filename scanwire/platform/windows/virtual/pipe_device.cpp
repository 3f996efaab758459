#include "platform/windows/virtual/pipe_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "diagnostics/log.h"
#include "link/protocol.h"
#include "os/windows/wait_limit.h"

namespace scanwire::platform::windows_os {

namespace {

using link::PipeOutcome;
using State = PipeOutcome::State;

HANDLE Native(Event& event) { return reinterpret_cast<HANDLE>(event.NativeHandle()); }

}  // namespace

std::unique_ptr<PipeDevice> PipeDevice::Make(os::UniqueHandle input, os::UniqueHandle output,
                                             std::optional<ReportLengths> lengths) {
    auto device = std::make_unique<PipeDevice>(std::move(input), std::move(output), lengths);
    if (!device->read_.Valid() || !device->write_.Valid() || !device->ack_.Valid()) return nullptr;
    return device;
}

PipeDevice::PipeDevice(os::UniqueHandle input, os::UniqueHandle output, std::optional<ReportLengths> lengths)
    : input_(std::move(input)), output_(std::move(output)), lengths_(lengths) {}

PipeDevice::~PipeDevice() {
    // The system must be done with our buffers before they go.
    read_.Cancel(input_.get());
    write_.Cancel(output_.get());
    ack_.Cancel(output_.get());
}

void PipeDevice::SetInputQueue(int) {
    // Nothing to ask: the scanner sizes its pipe's buffer for the host
    // stack's queue and keeps its own queue of reports besides.
}

ReadResult PipeDevice::BeginRead(std::span<std::uint8_t> report) {
    report_ = report;
    if (report.empty()) return {ReadProgress::Failed, 0};
    if (readState_ == ReadState::Held) return Deliver();
    if (readState_ == ReadState::Pending) return TakeRead(read_.Outcome(input_.get(), false));
    readLength_ = std::min(report.size(), readBuffer_.size());
    readState_ = ReadState::Pending;
    return TakeRead(read_.Read(input_.get(), std::span(readBuffer_).first(readLength_)));
}

// A finished read becomes a held report; a report longer than the buffer
// is read away whole and held with its true length, so the caller refuses it
// rather than take its first part for a report.
ReadResult PipeDevice::TakeRead(PipeOutcome outcome) {
    switch (outcome.state) {
    case State::Pending:
        return {ReadProgress::Queued, 0};
    case State::MoreData:
        if (const auto rest = link::DiscardMessageRest(input_.get(), read_)) {
            heldBytes_ = outcome.bytes + *rest;
            readState_ = ReadState::Held;
            return Deliver();
        }
        outcome.error = ::GetLastError();
        break;
    case State::Done:
        // A zero-byte message is no report; the pipe is still fine.
        heldBytes_ = outcome.bytes;
        readState_ = ReadState::Held;
        return Deliver();
    case State::Failed:
        break;
    }
    readState_ = ReadState::Idle;
    SCANWIRE_LOG_ERROR("read: the device is gone or failing (unplugged?): %s", link::ErrorText(outcome.error).c_str());
    return {ReadProgress::Failed, 0};
}

ReadResult PipeDevice::Deliver() {
    readState_ = ReadState::Idle;
    const std::size_t copied = std::min({heldBytes_, report_.size(), readBuffer_.size()});
    std::memcpy(report_.data(), readBuffer_.data(), copied);
    return {ReadProgress::Completed, heldBytes_};
}

ReadResult PipeDevice::WaitRead(Event& wake, std::optional<Milliseconds> limit) {
    if (readState_ != ReadState::Pending) return BeginRead(report_);
    // The read first: a report that is there wins over a wake-up that came
    // with it.
    const HANDLE handles[] = {read_.Event(), Native(wake)};
    const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, os::WaitLimit(limit));
    if (woken != WAIT_OBJECT_0) return {ReadProgress::Queued, 0};
    return TakeRead(read_.Outcome(input_.get(), false));
}

void PipeDevice::CancelRead() {
    if (readState_ == ReadState::Pending) {
        const PipeOutcome outcome = read_.Cancel(input_.get());
        readState_ = ReadState::Idle;
        // A report that arrived as the cancel was asked for stays for the
        // next read: on a pipe it is gone from the pipe once read.
        if (outcome.state == State::Done || outcome.state == State::MoreData) {
            report_ = {};
            if (outcome.state == State::Done) {
                heldBytes_ = outcome.bytes;
                readState_ = ReadState::Held;
            } else if (const auto rest = link::DiscardMessageRest(input_.get(), read_)) {
                heldBytes_ = outcome.bytes + *rest;
                readState_ = ReadState::Held;
            }
        }
    }
    report_ = {};
}

WriteResult PipeDevice::BeginWrite(std::span<const std::uint8_t> report, Event&) {
    if (report.empty() || report.size() > MaxReportBytes) return {WriteProgress::Failed, 0};
    std::copy(report.begin(), report.end(), writeCopy_.begin());
    step_ = WriteStep::Sending;
    const PipeOutcome sent = write_.Write(output_.get(), std::span(writeCopy_).first(report.size()));
    if (sent.state == State::Failed) return FailWrite();
    // Usually in the pipe at once; the answer is what the wait waits for.
    if (sent.state == State::Done) step_ = WriteStep::AwaitingAck;
    return {WriteProgress::Queued, 0};
}

// The answer's read, started when the first answer is awaited and kept
// pending across a write given up, so no answer is lost in a cancel.
PipeOutcome PipeDevice::NextAck() {
    if (ack_.Pending()) return ack_.Outcome(output_.get(), false);
    return ack_.Read(output_.get(), ackBuffer_);
}

WriteResult PipeDevice::WaitWrite(Event& finished, Milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    while (step_ != WriteStep::Idle) {
        if (step_ == WriteStep::Sending) {
            const PipeOutcome sent = write_.Outcome(output_.get(), false);
            if (sent.state == State::Failed) return FailWrite();
            if (sent.state == State::Done) {
                step_ = WriteStep::AwaitingAck;
                continue;
            }
        } else {
            const PipeOutcome got = NextAck();
            if (got.state == State::Failed || got.state == State::MoreData) return FailWrite();
            if (got.state == State::Done) {
                const auto taken = got.bytes == link::Ack{}.size()
                                       ? link::DecodeAck(std::span(ackBuffer_).first(got.bytes))
                                       : std::nullopt;
                if (!taken) return FailWrite();  // not an answer
                if (answersToSkip_ > 0) {
                    --answersToSkip_;
                    continue;
                }
                step_ = WriteStep::Idle;
                finished.Set();
                return {WriteProgress::Completed, *taken};
            }
        }
        const auto left = std::max(Milliseconds{0}, std::chrono::ceil<Milliseconds>(deadline - Clock::now()));
        const HANDLE waitOn = step_ == WriteStep::Sending ? write_.Event() : ack_.Event();
        if (::WaitForSingleObject(waitOn, os::WaitLimit(left)) != WAIT_OBJECT_0) return {WriteProgress::Queued, 0};
    }
    return {WriteProgress::Failed, 0};  // no write was under way
}

void PipeDevice::CancelWrite() {
    if (step_ == WriteStep::Sending) {
        // A write that went out before the cancel took will still be answered.
        if (write_.Cancel(output_.get()).state == State::Done) ++answersToSkip_;
    } else if (step_ == WriteStep::AwaitingAck) {
        ++answersToSkip_;
    }
    step_ = WriteStep::Idle;
}

WriteResult PipeDevice::FailWrite() {
    if (step_ == WriteStep::Sending) write_.Cancel(output_.get());
    step_ = WriteStep::Idle;
    return {WriteProgress::Failed, 0};
}

}  // namespace scanwire::platform::windows_os
