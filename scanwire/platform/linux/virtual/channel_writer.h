// Output reports to a virtual scanner: one packet per report on the output
// channel, which the scanner answers with the bytes it took, in order, one
// answer per report. The channel is apart from the input socket, so waiting
// for an answer never takes an input report from the reader.
#pragma once

#include <array>

#include "os/linux/unique_fd.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

class ChannelWriter {
public:
    explicit ChannelWriter(os::UniqueFd channel) : channel_(std::move(channel)) {}

    // As Device::BeginWrite, WaitWrite and CancelWrite.
    WriteResult Begin(std::span<const std::uint8_t> report, Event& finished);
    WriteResult Wait(Event& finished, Milliseconds limit);
    void Cancel();

private:
    enum class Step { Idle, Sending, AwaitingAck };

    bool TrySend();  // false when the channel failed
    WriteResult Fail();

    os::UniqueFd channel_;
    Step step_ = Step::Idle;
    std::array<std::uint8_t, MaxReportBytes> report_{};
    std::size_t length_ = 0;
    // Answers still to come for reports given up on after they were sent;
    // they are skipped so that each answer meets its own report.
    unsigned answersToSkip_ = 0;
};

}  // namespace scanwire::platform::linux_os
