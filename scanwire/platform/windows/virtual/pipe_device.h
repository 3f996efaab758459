// A virtual scanner's device on its two pipes: input reports arrive one per
// message on the input pipe; output reports go one per message on the output
// pipe, which the scanner answers with an ack each, in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"
#include "platform/described_device.h"

namespace scanwire::platform::windows_os {

class PipeDevice final : public DescribedDevice {
public:
    // Empty when the system refuses the events it needs.
    static std::unique_ptr<PipeDevice> Make(os::UniqueHandle input, os::UniqueHandle output,
                                            std::optional<ReportLengths> lengths,
                                            std::optional<PosScanLayout> posScan = std::nullopt);
    PipeDevice(os::UniqueHandle input, os::UniqueHandle output, std::optional<ReportLengths> lengths,
               std::optional<PosScanLayout> posScan);

    void SetInputQueue(int reports) override;
    ReadResult BeginRead(std::span<std::uint8_t> report) override;
    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override;
    void CancelRead() override;

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override;
    WriteResult WaitWrite(Event& finished, Milliseconds limit) override;
    void CancelWrite() override;

private:
    using Outcome = os::OverlappedOutcome;
    enum class WriteStep { Idle, Sending, AwaitingAck };

    ReadResult TakeRead(Outcome outcome);
    Outcome NextAck(Milliseconds limit, HANDLE wake);
    WriteResult FailWrite();

    os::UniqueHandle input_;
    os::UniqueHandle output_;

    // Reads land in a buffer of our own, so that a read that completes as it
    // is cancelled keeps its report for the next BeginRead.
    std::array<std::uint8_t, MaxReportBytes> readBuffer_{};
    std::span<std::uint8_t> report_;

    WriteStep step_ = WriteStep::Idle;
    std::array<std::uint8_t, MaxReportBytes> writeCopy_{};
    std::array<std::uint8_t, 8> ackBuffer_{};
    // Answers still to come for reports given up on after they were sent;
    // they are skipped so that each answer meets its own report.
    unsigned answersToSkip_ = 0;

    // Last, so that they go first: each cancels what it has under way while
    // the pipes and the buffers are still there.
    os::OverlappedOperation read_;
    os::OverlappedOperation write_;
    os::OverlappedOperation ack_;
};

}  // namespace scanwire::platform::windows_os
