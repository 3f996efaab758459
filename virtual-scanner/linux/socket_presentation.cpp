#include "socket_presentation.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "link/linux/hello_socket.h"
#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "link/protocol.h"
#include "stale_sockets.h"

namespace scanwire::sim {

namespace {

// Output reports taken per poll round, so that a host writing without
// pause cannot starve its own input reports.
constexpr int OutputReportsPerRound = 64;

}  // namespace


SocketPresentation::SocketPresentation(std::string directory, const std::string& fileName,
                                       std::vector<std::uint8_t> descriptor, HostSide& host)
    : directory_(std::move(directory)),
      path_(directory_ + "/" + fileName),
      descriptor_(std::move(descriptor)),
      side_(host) {}

SocketPresentation::~SocketPresentation() {
    if (listener_.fd) RemoveSocketFile(path_, listener_);
}

std::string SocketPresentation::Appear() {
    if (listener_.fd) return path_;
    // The directory may have been removed while we were unplugged.
    link::EnsurePrivateDirectory(directory_);
    // What dead simulators left would be listed by every host's discovery.
    RemoveStaleSockets(directory_);
    listener_ = Listen(path_);
    return path_;
}

void SocketPresentation::Vanish() {
    if (host_) Hangup();
    if (listener_.fd) {
        RemoveSocketFile(path_, listener_);
        listener_ = Listener{};
    }
}

Presentation::Sent SocketPresentation::SendInput(std::span<const std::uint8_t> report) {
    for (;;) {
        if (::send(host_.get(), report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return Sent::Yes;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Sent::Full;
        if (errno != EINTR) {
            Hangup();
            return Sent::HostGone;
        }
    }
}

// The host socket comes before the listener, so that a host that hung up
// and dialled again in the same round finds the seat free.
void SocketPresentation::Watch(std::vector<pollfd>& fds, bool inputWaiting) {
    const auto add = [&](int fd, short events) {
        fds.push_back({fd, events, 0});
        return static_cast<int>(fds.size()) - 1;
    };
    const int first = static_cast<int>(fds.size());
    hostIndex_ = host_ ? add(host_.get(), static_cast<short>(POLLIN | (inputWaiting ? POLLOUT : 0))) - first : -1;
    channelIndex_ = channel_ ? add(channel_.get(), ChannelInterest()) - first : -1;
    listenerIndex_ = listener_.fd ? add(listener_.fd.get(), POLLIN) - first : -1;
}

void SocketPresentation::Serve(std::span<const pollfd> fds) {
    const auto events = [&](int index) { return fds[static_cast<std::size_t>(index)].revents; };
    if (hostIndex_ >= 0 && host_) OnHostEvents(events(hostIndex_));
    if (channelIndex_ >= 0 && channel_) OnChannelEvents(events(channelIndex_));
    if (listenerIndex_ >= 0 && listener_.fd && (events(listenerIndex_) & POLLIN)) Accept();
}

void SocketPresentation::Accept() {
    UniqueFd connection(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;  // the caller gave up already
    // One host at a time, as with an exclusive open; others are hung up on.
    if (host_ || !link::PeerIsTrusted(connection.get())) return;

    const int bufferBytes = link::SocketBufferBytes;
    // The kernel caps this at its own maximum; what it grants is enough
    // since the engine's queue takes the rest.
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    if (!link::SendHello(connection.get(), descriptor_, theirs.get())) return;
    theirs.Reset();

    host_ = std::move(connection);
    channel_ = std::move(ours);
    side_.HostOpened();
}

void SocketPresentation::Hangup() {
    host_.Reset();
    channel_.Reset();
    unsentAck_.reset();
    side_.HostClosed();
}

void SocketPresentation::OnHostEvents(short revents) {
    if (revents & (POLLHUP | POLLERR)) {
        Hangup();
        return;
    }
    if (revents & POLLIN) {
        // Hosts have nothing to say on this socket; whatever comes is
        // dropped so that it cannot keep poll busy.
        std::uint8_t scratch[256];
        const ssize_t got = ::recv(host_.get(), scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Hangup();
    }
    // POLLOUT needs nothing here: the engine sends at the top of every round.
}

// An ack that could not go out comes first; stalled reports stay unread,
// while hang-ups are reported all the same.
short SocketPresentation::ChannelInterest() const {
    if (unsentAck_) return POLLOUT;
    return side_.TakesOutputReports() ? POLLIN : 0;
}

void SocketPresentation::OnChannelEvents(short revents) {
    if ((revents & POLLOUT) && unsentAck_) {
        const std::uint32_t bytes = *unsentAck_;
        unsentAck_.reset();
        SendAck(bytes);
    }
    // Reports the host wrote before hanging up still count: take them first.
    // One report at most is taken without its ack sent, so acks go out
    // once each and in the order of the reports.
    for (int taken = 0; (revents & POLLIN) && channel_ && !unsentAck_ && side_.TakesOutputReports() &&
                        taken < OutputReportsPerRound;
         ++taken) {
        const ssize_t size = ::recv(channel_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) {
            Hangup();
            return;
        }
        std::vector<std::uint8_t> report(static_cast<std::size_t>(size));
        if (::recv(channel_.get(), report.data(), report.size(), MSG_DONTWAIT) != size) {
            Hangup();
            return;
        }
        SendAck(side_.OutputReport(report));
    }
    if (channel_ && (revents & (POLLHUP | POLLERR)) && !(revents & POLLIN)) Hangup();
}

void SocketPresentation::SendAck(std::uint32_t bytes) {
    const link::Ack ack = link::EncodeAck(bytes);
    if (::send(channel_.get(), ack.data(), ack.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
        (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Stop taking reports until the host reads its acks: it gets the
        // same back-pressure a busy device would give.
        unsentAck_ = bytes;
    }
    // Other failures mean the host is going; its hang-up is seen next.
}

}  // namespace scanwire::sim
