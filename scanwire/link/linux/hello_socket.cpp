#include "link/linux/hello_socket.h"

#include <sys/socket.h>

#include <array>
#include <cstring>

namespace scanwire::link {

using os::UniqueFd;

bool SendHello(int connection, std::span<const std::uint8_t> descriptor, int channelEnd) {
    std::vector<std::uint8_t> packet = EncodeHello(descriptor);
    iovec data{packet.data(), packet.size()};

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &channelEnd, sizeof(int));

    const ssize_t sent = ::sendmsg(connection, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(packet.size());
}

std::optional<ReceivedHello> ReceiveHello(int connection) {
    std::array<std::uint8_t, MaxHelloLength> packet;
    iovec data{packet.data(), packet.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t count = ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);

    UniqueFd outputChannel;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t fds = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < fds; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
            UniqueFd owned(received);
            if (!outputChannel) outputChannel = std::move(owned);
        }
    }
    if (count < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !outputChannel) return std::nullopt;
    const auto descriptor = DecodeHello(std::span(packet).first(static_cast<std::size_t>(count)));
    if (!descriptor) return std::nullopt;
    return ReceivedHello{{descriptor->begin(), descriptor->end()}, std::move(outputChannel)};
}

}  // namespace scanwire::link
