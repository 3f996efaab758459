// How an interface's path text is recognised as our scanner's.
#include <gtest/gtest.h>

#include "core/discovery.h"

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

}  // namespace
}  // namespace scanwire
