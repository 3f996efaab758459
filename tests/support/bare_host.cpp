#include "bare_host.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "link/linux/hello_socket.h"
#include "link/linux/scanner_directory.h"

namespace scanwire::sim {

using namespace std::chrono_literals;

VirtualScanner::EventSink EventLog::Sink() {
    return [this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        arrived_.notify_all();
    };
}

std::string EventLog::Next() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, 10s, [&] { return !lines_.empty(); })) return "(no event)";
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

VirtualScannerOptions OwnOptions() {
    static std::atomic<unsigned> counter{0};
    VirtualScannerOptions options;
    options.productId = (static_cast<unsigned>(::getpid()) * 16 + counter++) & 0xFFFF;
    return options;
}

UniqueFd Connect(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    // A scanner that stops sending must fail the test, not hang it.
    const timeval timeout{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool HungUp(int fd) {
    std::uint8_t byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

std::optional<Bytes> Receive(int fd) {
    Bytes packet(8192);
    const ssize_t got = ::recv(fd, packet.data(), packet.size(), 0);
    if (got <= 0) return std::nullopt;
    packet.resize(static_cast<std::size_t>(got));
    return packet;
}

Host OpenHost(const std::string& path) {
    Host host;
    UniqueFd socket = Connect(path);
    if (!socket) return host;
    Bytes packet(link::HelloMagic.size() + link::MaxDescriptorLength);
    iovec data{packet.data(), packet.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket.get(), &message, MSG_CMSG_CLOEXEC);
    const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return host;
    int channel;
    std::memcpy(&channel, CMSG_DATA(header), sizeof channel);
    host.channel = UniqueFd(channel);
    const Bytes magic(link::HelloMagic.begin(), link::HelloMagic.end());
    if (Bytes(packet.begin(), packet.begin() + 4) != magic) return host;
    const timeval timeout{10, 0};
    ::setsockopt(channel, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    host.descriptor.assign(packet.begin() + 4, packet.begin() + got);
    host.socket = std::move(socket);
    return host;
}

Bytes Reassemble(const std::vector<Bytes>& reports) {
    Bytes message;
    for (const Bytes& r : reports) message.insert(message.end(), r.begin() + 5, r.begin() + 5 + r[1]);
    return message;
}

}  // namespace scanwire::sim
