// A virtual scanner's device on its two pipes: input reports arrive one per
// message on the input pipe; output reports go one per message on the output
// pipe, which the scanner answers with an ack each, in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "link/windows/pipe_io.h"
#include "os/windows/unique_handle.h"
#include "platform/platform.h"

namespace scanwire::platform::windows_os {

class PipeDevice final : public Device {
public:
    // Empty when the system refuses the events it needs.
    static std::unique_ptr<PipeDevice> Make(os::UniqueHandle input, os::UniqueHandle output,
                                            std::optional<ReportLengths> lengths);
    PipeDevice(os::UniqueHandle input, os::UniqueHandle output, std::optional<ReportLengths> lengths);
    ~PipeDevice() override;

    std::optional<ReportLengths> ReadReportLengths() override { return lengths_; }
    void SetInputQueue(int reports) override;
    ReadResult BeginRead(std::span<std::uint8_t> report) override;
    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override;
    void CancelRead() override;

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override;
    WriteResult WaitWrite(Event& finished, Milliseconds limit) override;
    void CancelWrite() override;

private:
    enum class ReadState { Idle, Pending, Held };
    enum class WriteStep { Idle, Sending, AwaitingAck };

    ReadResult TakeRead(link::PipeOutcome outcome);
    ReadResult Deliver();
    link::PipeOutcome NextAck();
    WriteResult FailWrite();

    os::UniqueHandle input_;
    os::UniqueHandle output_;
    std::optional<ReportLengths> lengths_;

    // Reads land in a buffer of our own, so that a read that completes as it
    // is cancelled keeps its report for the next BeginRead.
    link::PipeOperation read_;
    ReadState readState_ = ReadState::Idle;
    std::array<std::uint8_t, MaxReportBytes> readBuffer_{};
    std::size_t readLength_ = 0;  // the caller's buffer size, as asked for
    std::size_t heldBytes_ = 0;   // a held report's true length
    std::span<std::uint8_t> report_;

    link::PipeOperation write_;
    link::PipeOperation ack_;
    WriteStep step_ = WriteStep::Idle;
    std::array<std::uint8_t, MaxReportBytes> writeCopy_{};
    std::array<std::uint8_t, 8> ackBuffer_{};
    // Answers still to come for reports given up on after they were sent;
    // they are skipped so that each answer meets its own report.
    unsigned answersToSkip_ = 0;
};

}  // namespace scanwire::platform::windows_os
