#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include "bare_host.h"
#include "link/linux/hello_socket.h"

namespace scanwire::testing {

namespace {

// Blocking calls on `fd` give up after 10 s: a scanner that stops sending
// must fail the test, or the benchmark, not hang it.
void LimitReceives(int fd) {
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

bool Readable(int fd, std::chrono::milliseconds limit) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

bool Listed(const std::string& where) {
    struct stat info {};
    return ::lstat(where.c_str(), &info) == 0;
}

HostEnd Connect(const std::string& where) {
    HostEnd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, where.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    LimitReceives(fd.get());
    return fd;
}

BareHost OpenBareHost(const std::string& where) {
    HostEnd input = Connect(where);
    if (!input || !Readable(input.get(), 10s)) return {};
    auto hello = link::ReceiveHello(input.get());
    if (!hello) return {};
    LimitReceives(hello->outputChannel.get());
    return {std::move(input), std::move(hello->outputChannel), std::move(hello->descriptor)};
}

std::optional<Bytes> Receive(const HostEnd& end, std::chrono::milliseconds limit) {
    if (!Readable(end.get(), limit)) return std::nullopt;
    Bytes packet(8192);
    const ssize_t got = ::recv(end.get(), packet.data(), packet.size(), MSG_DONTWAIT);
    if (got <= 0) return std::nullopt;
    packet.resize(static_cast<std::size_t>(got));
    return packet;
}

bool HungUp(const HostEnd& end) {
    std::uint8_t byte;
    return Readable(end.get(), 10s) && ::recv(end.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

bool Send(const HostEnd& end, const Bytes& report) {
    return ::send(end.get(), report.data(), report.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(report.size());
}

}  // namespace scanwire::testing
