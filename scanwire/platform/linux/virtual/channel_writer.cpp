#include "platform/linux/virtual/channel_writer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "link/protocol.h"
#include "os/linux/wait.h"

namespace scanwire::platform::linux_os {

WriteResult ChannelWriter::Begin(std::span<const std::uint8_t> report, Event&) {
    if (!channel_ || report.empty() || report.size() > report_.size()) return {WriteProgress::Failed, 0};
    std::copy(report.begin(), report.end(), report_.begin());
    length_ = report.size();
    step_ = Step::Sending;
    if (!TrySend()) return Fail();
    return {WriteProgress::Queued, 0};
}

bool ChannelWriter::TrySend() {
    const ssize_t sent = ::send(channel_.get(), report_.data(), length_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
        step_ = Step::AwaitingAck;
        return true;
    }
    // No room yet: the scanner is not taking reports. The wait sends it.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

WriteResult ChannelWriter::Wait(Event& finished, Milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    while (step_ != Step::Idle) {
        const auto left = std::max(Milliseconds{0}, std::chrono::ceil<Milliseconds>(deadline - Clock::now()));
        const short wanted = step_ == Step::Sending ? POLLOUT : POLLIN;
        // A close or the scanner going signals `finished`: the write stays
        // under way for the caller to give up.
        pollfd fds[] = {{channel_.get(), static_cast<short>(POLLIN | wanted), 0},
                        {static_cast<int>(finished.NativeHandle()), POLLIN, 0}};
        if (!os::PollUntil(fds, left) || (fds[1].revents & POLLIN)) return {WriteProgress::Queued, 0};
        const pollfd& channel = fds[0];

        if (channel.revents & POLLIN) {
            link::Ack ack;
            const ssize_t got = ::recv(channel_.get(), ack.data(), ack.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            const auto taken = got == static_cast<ssize_t>(ack.size()) ? link::DecodeAck(ack) : std::nullopt;
            if (!taken) return Fail();  // gone, or not an answer
            if (answersToSkip_ > 0) {
                --answersToSkip_;
                continue;
            }
            if (step_ != Step::AwaitingAck) continue;  // nothing of ours is out
            step_ = Step::Idle;
            finished.Set();
            return {WriteProgress::Completed, *taken};
        }
        if (step_ == Step::Sending && (channel.revents & POLLOUT)) {
            if (!TrySend()) return Fail();
            continue;
        }
        if (channel.revents & (POLLERR | POLLHUP | POLLNVAL)) return Fail();
    }
    return {WriteProgress::Failed, 0};  // no write was under way
}

void ChannelWriter::Cancel() {
    // A report that never left is simply dropped; one that left will still
    // be answered.
    if (step_ == Step::AwaitingAck) ++answersToSkip_;
    step_ = Step::Idle;
}

WriteResult ChannelWriter::Fail() {
    step_ = Step::Idle;
    return {WriteProgress::Failed, 0};
}

}  // namespace scanwire::platform::linux_os
