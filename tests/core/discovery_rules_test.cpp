// How an interface is recognised as our scanner, and which virtual
// scanners are trusted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/discovery.h"
#include "platform/linux/hidraw.h"
#include "platform/linux/virtual_scanners.h"

namespace scanwire {
namespace {

TEST(Discovery, MatchesEitherCaseOfTheIds) {
    struct Case {
        const char* path;
        int vid, pid;
        bool matches;
    };
    const Case cases[] = {
        {R"(\\?\hid#vid_12ab&pid_00cd#7&1&0000#{4d1e55b2})", 0x12AB, 0xCD, true},
        {R"(\\?\HID#VID_12AB&PID_00CD&MI_00#8&2&0)", 0x12AB, 0xCD, true},
        {"/dev/hidraw3#vid_12ab&pid_00cd", 0x12AB, 0xCD, true},
        {"/tmp/scanwire-0/vid_f5ca&pid_5c01.123", 0xF5CA, 0x5C01, true},
        {"/dev/hidraw3#Vid_12ab&Pid_00cd", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12AB&pid_00CD", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12ab&pid_00ce", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12ab&pid_cd", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_ffff&pid_ffff", -1, -1, false},
        {"/dev/hidraw3#vid_10000&pid_0001", 0x10000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathMatchesIds(c.path, c.vid, c.pid), c.matches);
    }
}

TEST(Discovery, HidrawIdsComeFromTheUevent) {
    EXPECT_EQ(platform::linux_os::IdsFromUevent(
                  "DRIVER=hid-generic\nHID_ID=0003:000012AB:000000CD\nHID_NAME=Scanner\n"),
              "vid_12ab&pid_00cd");
    EXPECT_EQ(platform::linux_os::IdsFromUevent("HID_NAME=No ids here\n"), "");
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
        EXPECT_EQ(platform::linux_os::IsPrivateDirectory(info, us), c.trusted);
    }
    EXPECT_TRUE(platform::linux_os::IsTrustedPeer(us, us));
    EXPECT_TRUE(platform::linux_os::IsTrustedPeer(0, us));
    EXPECT_FALSE(platform::linux_os::IsTrustedPeer(1001, us));
}

}  // namespace
}  // namespace scanwire
