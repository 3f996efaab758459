#include "platform/linux/hidraw/hidraw_arrivals.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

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

std::vector<sock_filter> HidrawAddFilter() {
    // The kernel writes "add@DEVPATH", a zero byte, then ACTION=add,
    // DEVPATH=DEVPATH and SUBSYSTEM=... in this order, each ended by a zero
    // byte: with the header's end at k, SUBSYSTEM= starts at 2k + 17. A
    // classic filter has no loops, so each possible end up to
    // LongestDevpath is looked at in turn; a longer header is let through.
    constexpr std::uint32_t LongestDevpath = 512;
    constexpr std::uint32_t FirstEnd = 5, LastEnd = 4 + LongestDevpath;
    constexpr std::uint32_t Pass = 0xFFFFFFFF, Drop = 0;
    // Four characters as one load of the filter sees them: in network order.
    const auto word = [](std::string_view four) {
        std::uint32_t value = 0;
        for (const char c : four.substr(0, 4)) value = value << 8 | static_cast<unsigned char>(c);
        return value;
    };
    std::vector<sock_filter> program;
    const auto statement = [&](std::uint16_t code, std::uint32_t k) { program.push_back(BPF_STMT(code, k)); };
    const auto jump = [&](std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
        program.push_back(BPF_JUMP(code, k, yes, no));
    };
    statement(BPF_LD | BPF_W | BPF_ABS, 0);
    jump(BPF_JMP | BPF_JEQ | BPF_K, word("add@"), 1, 0);
    statement(BPF_RET | BPF_K, Drop);
    // Four instructions per possible end; the check follows the last and
    // the pass for a longer header.
    const std::uint32_t scanLength = (LastEnd - FirstEnd + 1) * 4;
    const std::uint32_t scanStart = static_cast<std::uint32_t>(program.size());
    const std::uint32_t check = scanStart + scanLength + 1;
    for (std::uint32_t end = FirstEnd; end <= LastEnd; ++end) {
        statement(BPF_LD | BPF_B | BPF_ABS, end);
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2);
        statement(BPF_LDX | BPF_W | BPF_IMM, 2 * end + 17);
        const std::uint32_t next = static_cast<std::uint32_t>(program.size()) + 1;
        statement(BPF_JMP | BPF_JA, check - next);
    }
    statement(BPF_RET | BPF_K, Pass);
    // SUBSYSTEM=hidraw and its zero byte, four characters at a time, each
    // mismatch jumping to the drop at the end; a load past the end drops.
    constexpr std::string_view Subsystem = "SUBSYSTEM=hidraw";
    for (std::uint32_t at = 0; at < 4; ++at) {
        statement(BPF_LD | BPF_W | BPF_IND, at * 4);
        const auto toDrop = static_cast<std::uint8_t>(9 - 2 * at);
        jump(BPF_JMP | BPF_JEQ | BPF_K, word(Subsystem.substr(std::size_t{at} * 4)), 0, toDrop);
    }
    statement(BPF_LD | BPF_B | BPF_IND, 16);
    jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1);
    statement(BPF_RET | BPF_K, Pass);
    statement(BPF_RET | BPF_K, Drop);
    return program;
}

HidrawArrivals::HidrawArrivals()
    : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT)) {
    if (!socket_) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = KernelGroup;
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        socket_.Reset();
        return;
    }
    // Without the filter every uevent wakes the watch, and is judged here.
    auto filter = HidrawAddFilter();
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

std::vector<ListedInterface> HidrawArrivals::TakeArrived() {
    std::vector<ListedInterface> arrived;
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
                for (const auto& node : ListHidrawNodes()) arrived.push_back(Listed(node));
                continue;
            }
            return arrived;
        }
        // Only the kernel speaks for devices; a process may not pose as it.
        if (sender.nl_pid != 0) continue;
        if (const auto name = AddedHidrawNode(std::span(message.data(), static_cast<std::size_t>(length)))) {
            arrived.push_back(Listed(DescribeHidrawNode(*name)));
        }
    }
}

}  // namespace scanwire::platform::linux_os
