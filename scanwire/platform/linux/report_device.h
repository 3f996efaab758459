// A HID interface reached through a file descriptor that delivers one whole
// input report per read: a hidraw node or a virtual scanner's socket.
#pragma once

#include <sys/types.h>

#include <array>

#include "descriptor/report_descriptor.h"
#include "platform/linux/report_writer.h"
#include "platform/linux/unique_fd.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

enum class Transport { Hidraw, VirtualSocket };

class ReportDevice final : public Device {
public:
    // `lengths` is empty when the device's report descriptor could not be
    // read. `outputChannel` carries output reports when they do not go
    // through `input` itself (a virtual scanner's second socket).
    ReportDevice(Transport transport, UniqueFd input,
                 std::optional<descriptor::ReportLengths> lengths, UniqueFd outputChannel = {});

    std::optional<ReportLengths> ReadReportLengths() override;
    void SetInputQueue(int reports) override;
    ReadResult BeginRead(std::span<std::uint8_t> report) override;
    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override;
    void CancelRead() override;

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override;
    WriteResult WaitWrite(Event& finished, Milliseconds limit) override;
    void CancelWrite() override;

private:
    bool NumbersNoReports() const;
    ssize_t ReadHidraw(std::span<std::uint8_t> into);

    Transport transport_;
    UniqueFd input_;
    std::optional<descriptor::ReportLengths> lengths_;
    std::span<std::uint8_t> pendingReport_;
    std::array<std::uint8_t, MaxReportBytes + 1> overlongCheck_{};  // the reading thread's
    // Declared after the input descriptor: a hidraw writer writes through
    // its own duplicate of it.
    std::unique_ptr<ReportWriter> writer_;
};

}  // namespace scanwire::platform::linux_os
