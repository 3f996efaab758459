#include "platform/linux/hidraw/hidraw_arrivals.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/hidraw/hidraw_nodes.h"

namespace scanwire::platform::linux_os {

namespace {

// The kernel's own group; udevd repeats events on another, later and only
// where it runs.
constexpr unsigned KernelGroup = 1;

// A kernel uevent is "ACTION@DEVPATH" then KEY=VALUE fields, each ended by a
// zero byte.
std::optional<std::string_view> Field(std::span<const char> message, std::string_view key) {
    std::string_view rest(message.data(), message.size());
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view field = rest.substr(0, end);
        if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=') {
            return field.substr(key.size() + 1);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> AddedHidrawNode(std::span<const char> message) {
    if (Field(message, "ACTION") != "add" || Field(message, "SUBSYSTEM") != "hidraw") return std::nullopt;
    const auto name = Field(message, "DEVNAME");
    if (!name || name->empty()) return std::nullopt;
    // DEVNAME is relative to /dev: hidrawN.
    const auto slash = name->rfind('/');
    return std::string(slash == std::string_view::npos ? *name : name->substr(slash + 1));
}

HidrawArrivals::HidrawArrivals()
    : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT)) {
    if (!socket_) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = KernelGroup;
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) socket_.Reset();
}

std::vector<std::string> HidrawArrivals::TakeArrived() {
    std::vector<std::string> arrived;
    std::array<char, 8192> message;
    for (;;) {
        sockaddr_nl sender{};
        iovec part{message.data(), message.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t length = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOBUFS) {  // some were lost: whatever is there may be new
                for (auto& node : ListHidrawNodes()) arrived.push_back(std::move(node.pathText));
                continue;
            }
            return arrived;
        }
        // Only the kernel speaks for devices; a process may not pose as it.
        if (sender.nl_pid != 0) continue;
        if (const auto name = AddedHidrawNode(std::span(message.data(), static_cast<std::size_t>(length)))) {
            arrived.push_back(DescribeHidrawNode(*name).pathText);
        }
    }
}

}  // namespace scanwire::platform::linux_os
