#include "platform/linux/fd_report_device.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/log.h"
#include "os/linux/wait.h"

namespace scanwire::platform::linux_os {

FdReportDevice::FdReportDevice(os::UniqueFd input, std::optional<ReportLengths> lengths,
                               std::optional<PosScanLayout> posScan)
    : DescribedDevice(lengths, posScan), input_(std::move(input)) {}

void FdReportDevice::SetInputQueue(int) {
    // Nothing to ask here. hidraw keeps a queue of its own whose size the
    // kernel fixes (64 reports per open file). On a local socket the queue
    // is bounded by the sender's buffer, not the receiver's: the virtual
    // scanner sizes its own for 512 reports and keeps 512 more itself.
}

namespace {

// hidraw answers ENODEV or EIO once its device is removed; a socket whose
// peer has gone ends its stream or is reset. Anything else may pass.
bool ErrorMeansGone(int error) { return error == ENODEV || error == EIO || error == ECONNRESET || error == EPIPE; }

}  // namespace

ReadResult FdReportDevice::BeginRead(std::span<std::uint8_t> report) {
    pendingReport_ = report;
    lastReadWasEmpty_ = false;
    if (report.empty()) return {ReadProgress::Failed, 0};
    const ssize_t count = ReadReport(input_.get(), report);
    if (count > 0) return {ReadProgress::Completed, static_cast<std::size_t>(count)};
    if (count == 0 && !EmptyReadMeansGone(input_.get())) {
        // No report, and the next may already be there: the wait looks.
        lastReadWasEmpty_ = true;
        SCANWIRE_LOG_DEBUG("read: an empty record is ignored (%lu so far)", ++emptyReads_);
        return {ReadProgress::Queued, 0};
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return {ReadProgress::Queued, 0};
    if (count == 0 || ErrorMeansGone(errno)) return {ReadProgress::Gone, 0};  // the logic says so, once
    SCANWIRE_LOG_ERROR("read: the device failed a read: %s", std::strerror(errno));
    return {ReadProgress::Failed, 0};
}

ReadResult FdReportDevice::WaitRead(Event& wake, std::optional<Milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        std::optional<Milliseconds> left;
        if (limit) {
            left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
            if (left->count() < 0) left = Milliseconds{0};
        }
        pollfd fds[] = {{input_.get(), POLLIN, 0}, {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
        if (!os::PollUntil(fds, left)) return {ReadProgress::Queued, 0};
        // A report that is there wins over a wake-up that came with it, and
        // reports queued before a hang-up are read before it counts.
        if (fds[0].revents != 0) {
            const auto read = BeginRead(pendingReport_);
            if (read.progress != ReadProgress::Queued) return read;
            if (!lastReadWasEmpty_ && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return {ReadProgress::Gone, 0};
        }
        if (fds[1].revents & POLLIN) return {ReadProgress::Queued, 0};
    }
}

void FdReportDevice::CancelRead() {
    // Reads are taken only when a report is there, so nothing is in flight.
    pendingReport_ = {};
}

}  // namespace scanwire::platform::linux_os
