/*
 * Lists the virtual scanners in the user's private directory and opens one as a Device.
 * ListVirtualScanners gives socket paths only from a directory that passes IsPrivateDirectory.
 * OpenVirtualScanner connects to such a path, checks which user is at the other end and only then
 * reads the hello, whose report lengths and output channel go to the ReportDevice together with
 * the connection.
 */
#include "platform/linux/virtual_scanners.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "descriptor/report_descriptor.h"
#include "platform/linux/report_device.h"
#include "platform/linux/virtual_link.h"
#include "platform/linux/wait.h"

namespace scanwire::platform::linux_os {

namespace {

// Bounds the wait in ReceiveHello, so a process that listens but never sends a hello delays an
// open by about half a second at most.
constexpr Milliseconds HelloLimit{500};

bool ConnectTo(int fd, const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A cut path could name another socket, so one that does not fit with its terminator is
    // refused.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool PeerIsTrusted(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, recorded when the other side called listen, so they
    // do not depend on anything the peer sends.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return IsTrustedPeer(peer.uid, ::geteuid());
}

// The hello: the magic, then the report descriptor, with the output channel
// attached. Descriptors passed along with anything else are closed.
struct Hello {
    std::optional<descriptor::ReportLengths> lengths;
    UniqueFd outputChannel;
};

std::optional<Hello> ReceiveHello(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (!PollUntil(std::span(&ready, 1), HelloLimit)) return std::nullopt;

    std::array<std::uint8_t, virtual_link::HelloMagic.size() + virtual_link::MaxDescriptorLength>
        packet;
    iovec data{packet.data(), packet.size()};
    // Holds four descriptors; with more attached, the kernel sets MSG_CTRUNC and the hello is
    // refused below. It starts zeroed because a failed recvmsg leaves msg_controllen at the full
    // size: the loop then sees an empty header, which matches nothing and ends the walk.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t count = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);

    Hello hello;
    // This runs before the packet is checked, because received descriptors are already open in
    // this process and each needs an owner before any return.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // On a 64-bit system CMSG_LEN(0) is 16, so a cmsg_len of 24 leaves 8 bytes, which is two
        // descriptors.
        const std::size_t fds = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < fds; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
            UniqueFd owned(received);
            if (!hello.outputChannel) hello.outputChannel = std::move(owned);
        }
    }
    const std::size_t magicSize = virtual_link::HelloMagic.size();
    // The length test comes first: it catches a failed read (-1) and keeps count - magicSize below
    // from wrapping. A packet of just the 4 magic bytes passes with an empty descriptor.
    if (count < static_cast<ssize_t>(magicSize) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        !std::equal(virtual_link::HelloMagic.begin(), virtual_link::HelloMagic.end(),
                    packet.begin()) ||
        !hello.outputChannel) {
        return std::nullopt;
    }
    hello.lengths = descriptor::ParseReportLengths(
        std::span<const std::uint8_t>(packet.data() + magicSize, count - magicSize));
    return hello;
}

}  // namespace

// Any group or other permission bit refuses the directory: 0700 & 077 is 0 and passes, while 0750
// leaves 050.
bool IsPrivateDirectory(const struct stat& info, uid_t uid) {
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

bool IsTrustedPeer(uid_t peer, uid_t us) { return peer == us || peer == 0; }

std::vector<std::string> ListVirtualScanners() {
    const std::string directory = virtual_link::VirtualScannerDirectory(::geteuid());
    struct stat info{};
    // lstat does not follow a symbolic link, so a link to a private directory fails the directory
    // test.
    if (::lstat(directory.c_str(), &info) != 0 || !IsPrivateDirectory(info, ::geteuid())) return {};

    std::vector<std::string> sockets;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_socket(error)) sockets.push_back(entry.path().string());
    }
    // Directory iteration has no set order, so sorting keeps the list stable between calls.
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

std::unique_ptr<Device> OpenVirtualScanner(const std::string& socketPath) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || !ConnectTo(fd.get(), socketPath) || !PeerIsTrusted(fd.get())) return nullptr;
    auto hello = ReceiveHello(fd.get());
    if (!hello) return nullptr;
    return std::make_unique<ReportDevice>(Transport::VirtualSocket, std::move(fd), hello->lengths,
                                          std::move(hello->outputChannel));
}

}  // namespace scanwire::platform::linux_os
