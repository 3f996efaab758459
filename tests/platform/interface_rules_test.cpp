// Where the Linux backend finds each interface's IDs, and which virtual
// scanners it trusts.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <string>

#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "platform/linux/hidraw/hidraw_arrivals.h"
#include "platform/linux/hidraw/hidraw_nodes.h"

namespace scanwire::platform::linux_os {
namespace {

TEST(Hidraw, IdsComeFromTheUevent) {
    EXPECT_EQ(IdsFromUevent("DRIVER=hid-generic\nHID_ID=0003:000012AB:000000CD\nHID_NAME=Scanner\n"),
              (wire::DeviceIds{0x12AB, 0xCD}));
    EXPECT_EQ(IdsFromUevent("HID_NAME=No ids here\n"), std::nullopt);
}

TEST(Hidraw, ANodeArrivesOnlyByTheKernelsAddOfAHidrawDevice) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::string_view message;
        std::optional<std::string> node;
    };
    const Case cases[] = {
        {"a hidraw node added",
         "add@/devices/virtual/misc/uhid/0003:12AB:00CD.0001/hidraw/hidraw3\0ACTION=add\0"
         "DEVPATH=/devices/virtual/misc/uhid/0003:12AB:00CD.0001/hidraw/hidraw3\0SUBSYSTEM=hidraw\0"
         "MAJOR=241\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=4711\0"sv,
         "hidraw3"},
        {"a hidraw node removed",
         "remove@/devices/x/hidraw/hidraw3\0ACTION=remove\0SUBSYSTEM=hidraw\0DEVNAME=hidraw3\0"sv, std::nullopt},
        {"another subsystem's device added",
         "add@/devices/x/input/input9\0ACTION=add\0SUBSYSTEM=input\0DEVNAME=input/event9\0"sv, std::nullopt},
        {"an add that names no node", "add@/devices/x\0ACTION=add\0SUBSYSTEM=hidraw\0"sv, std::nullopt},
        {"a field cut short at the end", "add@/x\0ACTION=add\0SUBSYSTEM=hidraw\0DEVNAME=hidraw1"sv, "hidraw1"},
        {"nothing", ""sv, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddedHidrawNode(c.message), c.node);
    }
}

// The kernel applies the same filter to what it delivers on the uevent
// socket; a datagram socket shows which messages it lets through.
TEST(Hidraw, OnlyWhatCouldAddAHidrawNodePassesTheSocketFilter) {
    using namespace std::string_literals;
    const auto uevent = [](std::string_view action, const std::string& devpath, std::string_view subsystem) {
        std::string message = std::string(action) + "@" + devpath + '\0' + "ACTION=" + std::string(action) + '\0' +
                              "DEVPATH=" + devpath + '\0' + "SUBSYSTEM=" + std::string(subsystem) + '\0' +
                              "DEVNAME=hidraw4" + '\0';
        return message;
    };
    const std::string node = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:12AB:00CD.0004/hidraw/hidraw4";
    const std::string deep = "/devices/" + std::string(400, 'd') + "/hidraw/hidraw4";
    const std::string tooDeep = "/devices/" + std::string(600, 'd') + "/hidraw/hidraw4";
    struct Case {
        const char* name;
        std::string message;
        bool passes;
    };
    const Case cases[] = {
        {"a hidraw node added", uevent("add", node, "hidraw"), true},
        {"one with a long path", uevent("add", deep, "hidraw"), true},
        {"one whose header ends past the filter's reach: the process judges", uevent("add", tooDeep, "hidraw"), true},
        {"removed", uevent("remove", node, "hidraw"), false},
        {"bound", uevent("bind", node, "hidraw"), false},
        {"changed", uevent("change", node, "hidraw"), false},
        {"another subsystem added", uevent("add", node, "input"), false},
        {"a subsystem that begins alike", uevent("add", node, "hidrawx"), false},
        {"fields cut short", "add@/devices/x\0ACTION=add\0DEVPATH=/devices/x\0SUBSYS"s, false},
        {"no header end", "add@" + std::string(40, 'x'), false},
        {"too short", "ad"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
        os::UniqueFd receiver(pair[0]), sender(pair[1]);
        auto filter = HidrawAddFilter();
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        ASSERT_EQ(::setsockopt(receiver.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
        ASSERT_EQ(::send(sender.get(), c.message.data(), c.message.size(), 0), static_cast<ssize_t>(c.message.size()));
        char got[2048];
        EXPECT_EQ(::recv(receiver.get(), got, sizeof got, 0) > 0, c.passes);
    }
}

TEST(VirtualScanners, OnlyAPrivateDirectoryOfOursIsTrusted) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool trusted;
    };
    const uid_t us = 1000;
    const Case cases[] = {
        {"ours, 0700", S_IFDIR | 0700, us, true},
        {"ours, 0500", S_IFDIR | 0500, us, true},
        {"group may enter", S_IFDIR | 0750, us, false},
        {"anyone may write", S_IFDIR | 0777, us, false},
        {"another user's", S_IFDIR | 0700, 1001, false},
        {"a symbolic link", S_IFLNK | 0700, us, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat info{};
        info.st_mode = c.mode;
        info.st_uid = c.owner;
        EXPECT_EQ(link::IsPrivateDirectory(info, us), c.trusted);
    }
    EXPECT_TRUE(link::IsTrustedPeer(us, us));
    EXPECT_TRUE(link::IsTrustedPeer(0, us));
    EXPECT_FALSE(link::IsTrustedPeer(1001, us));
}

}  // namespace
}  // namespace scanwire::platform::linux_os
