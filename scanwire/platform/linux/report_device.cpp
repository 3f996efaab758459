#include "platform/linux/report_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diagnostics/log.h"
#include "platform/linux/channel_writer.h"
#include "platform/linux/hidraw_writer.h"
#include "platform/linux/wait.h"

namespace scanwire::platform::linux_os {

ReportDevice::ReportDevice(Transport transport, UniqueFd input,
                           std::optional<descriptor::ReportLengths> lengths,
                           UniqueFd outputChannel)
    : transport_(transport),
      input_(std::move(input)),
      lengths_(lengths) {
    if (transport_ == Transport::Hidraw) {
        writer_ = std::make_unique<HidrawWriter>(input_.get());
    } else {
        writer_ = std::make_unique<ChannelWriter>(std::move(outputChannel));
    }
}

bool ReportDevice::NumbersNoReports() const {
    return transport_ == Transport::Hidraw && lengths_ && !lengths_->usesReportIds;
}

std::optional<ReportLengths> ReportDevice::ReadReportLengths() {
    if (!lengths_) return std::nullopt;
    return ReportLengths{lengths_->input, lengths_->output};
}

void ReportDevice::SetInputQueue(int) {
    // Nothing to ask here. hidraw keeps a queue of its own whose size the
    // kernel fixes (64 reports per open file). On a local socket the queue
    // is bounded by the sender's buffer, not the receiver's: the virtual
    // scanner sizes its own for 512 reports and keeps 512 more itself.
}

ReadResult ReportDevice::BeginRead(std::span<std::uint8_t> report) {
    pendingReport_ = report;
    if (report.empty()) return {ReadProgress::Failed, 0};
    // A device that numbers no reports sends none of the ID byte; the logic
    // always sees the report ID first, so put a 0 there as the host stack does.
    const bool addReportId = NumbersNoReports();
    const auto into = addReportId ? report.subspan(1) : report;
    // A virtual scanner's packet longer than the buffer is cut to it; MSG_TRUNC
    // makes its true length known, so it is never taken for a whole report.
    const ssize_t count = transport_ == Transport::VirtualSocket
                              ? ::recv(input_.get(), into.data(), into.size(), MSG_TRUNC)
                              : ReadHidraw(into);
    if (count > 0) {
        if (addReportId) report[0] = 0;
        return {ReadProgress::Completed, static_cast<std::size_t>(count) + (addReportId ? 1 : 0)};
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return {ReadProgress::Queued, 0};
    SCANWIRE_LOG_ERROR("read: the device is gone or failing (unplugged?): %s", count == 0 ? "end of stream" : std::strerror(errno));
    return {ReadProgress::Failed, 0};  // an error, or the peer has gone
}

// hidraw cuts a report longer than the read to the read's size without a
// word. Reading one byte more shows that it was longer: the count then
// exceeds the buffer, so the report is never taken for a whole one.
ssize_t ReportDevice::ReadHidraw(std::span<std::uint8_t> into) {
    if (into.size() >= overlongCheck_.size()) return ::read(input_.get(), into.data(), into.size());
    const ssize_t count = ::read(input_.get(), overlongCheck_.data(), into.size() + 1);
    if (count > 0) {
        std::copy_n(overlongCheck_.begin(), std::min(static_cast<std::size_t>(count), into.size()), into.begin());
    }
    return count;
}

ReadResult ReportDevice::WaitRead(Event& wake, std::optional<Milliseconds> limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        std::optional<Milliseconds> left;
        if (limit) {
            left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
            if (left->count() < 0) left = Milliseconds{0};
        }
        pollfd fds[] = {{input_.get(), POLLIN, 0},
                        {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
        if (!PollUntil(fds, left)) return {ReadProgress::Queued, 0};
        // A report that is there wins over a wake-up that came with it.
        if (fds[0].revents != 0) {
            const auto read = BeginRead(pendingReport_);
            if (read.progress != ReadProgress::Queued) return read;
        }
        if (fds[1].revents & POLLIN) return {ReadProgress::Queued, 0};
    }
}

void ReportDevice::CancelRead() {
    // Reads are taken only when a report is there, so nothing is in flight.
    pendingReport_ = {};
}

WriteResult ReportDevice::BeginWrite(std::span<const std::uint8_t> report, Event& finished) {
    if (report.empty() || report.size() > MaxReportBytes) return {WriteProgress::Failed, 0};
    if (!NumbersNoReports()) return writer_->Begin(report, finished);
    // hidraw takes a leading 0 as "no report ID" and sends the rest, so the
    // device gets the report without its ID byte.
    ReportCopy unnumbered;
    std::copy(report.begin(), report.end(), unnumbered.begin());
    unnumbered[0] = 0;
    return writer_->Begin(std::span(unnumbered).first(report.size()), finished);
}

WriteResult ReportDevice::WaitWrite(Event& finished, Milliseconds limit) {
    return writer_->Wait(finished, limit);
}

void ReportDevice::CancelWrite() { writer_->Cancel(); }

}  // namespace scanwire::platform::linux_os
