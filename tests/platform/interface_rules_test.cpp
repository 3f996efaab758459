// Where the Linux backend finds each interface's IDs, and which virtual
// scanners it trusts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "platform/linux/hidraw/hidraw_arrivals.h"
#include "platform/linux/hidraw/hidraw_nodes.h"

namespace scanwire::platform::linux_os {
namespace {

TEST(Hidraw, IdsComeFromTheUevent) {
    EXPECT_EQ(IdsFromUevent(
                  "DRIVER=hid-generic\nHID_ID=0003:000012AB:000000CD\nHID_NAME=Scanner\n"),
              "vid_12ab&pid_00cd");
    EXPECT_EQ(IdsFromUevent("HID_NAME=No ids here\n"), "");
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
