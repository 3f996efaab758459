// A HID interface reached through a file descriptor that delivers one whole
// input report per read; hidraw/ and virtual/ each say how a report is read
// and how an output report is written.
#pragma once

#include <sys/types.h>

#include "os/linux/unique_fd.h"
#include "platform/described_device.h"

namespace scanwire::platform::linux_os {

class FdReportDevice : public DescribedDevice {
public:
    // `lengths` is empty when the device's report descriptor could not be
    // read; `posScan` when it declares no point-of-sale scanner.
    FdReportDevice(os::UniqueFd input, std::optional<ReportLengths> lengths,
                   std::optional<PosScanLayout> posScan = std::nullopt);

    void SetInputQueue(int reports) override;
    ReadResult BeginRead(std::span<std::uint8_t> report) override;
    ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) override;
    void CancelRead() override;

protected:
    // Reads the report waiting on `input` into `report`, report ID first, without
    // blocking. Returns its true length, which exceeds the buffer's size when
    // the report was longer and arrived cut; 0 when the peer has gone; -1
    // with errno set otherwise (EAGAIN: nothing there yet).
    virtual ssize_t ReadReport(int input, std::span<std::uint8_t> report) = 0;
    // Whether a read of 0 bytes says the peer has gone; false where it may
    // be an empty record with the link still up.
    virtual bool EmptyReadMeansGone(int /*input*/) { return true; }

private:
    os::UniqueFd input_;
    std::span<std::uint8_t> pendingReport_;
    bool lastReadWasEmpty_ = false;  // an empty record, not the end
    unsigned long emptyReads_ = 0;
};

}  // namespace scanwire::platform::linux_os
