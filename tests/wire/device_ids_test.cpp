// The IDs read back from an interface's path text, as `scanwire list` shows them.
#include "wire/device_ids.h"

#include <gtest/gtest.h>

namespace scanwire::wire {
namespace {

TEST(DeviceIds, ReadFromEitherFormOfAPath) {
    const struct {
        const char* path;
        int vid, pid;  // -1: none found
    } cases[] = {
        {"/dev/hidraw3#vid_12ab&pid_00cd", 0x12AB, 0xCD},
        {R"(\\?\HID#VID_12AB&PID_00CD&MI_00#8&2&0)", 0x12AB, 0xCD},
        {"/tmp/scanwire-0/vid_f5ca&pid_5C01.123", 0xF5CA, 0x5C01},
        {"/dev/hidraw3#vid_12ab&pid_00c", -1, -1},               // three digits at the end
        {"/dev/hidraw3#vid_12xb&VID_ABCD&pid_0001", 0xABCD, 1},  // the lower key's digits are no ID
        {"/dev/hidraw3#Vid_12ab&Pid_00cd", -1, -1},
        {"/dev/hidraw3", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ids = IdsInPath(c.path);
        ASSERT_EQ(ids.has_value(), c.vid >= 0);
        if (ids) {
            EXPECT_EQ(ids->vid, c.vid);
            EXPECT_EQ(ids->pid, c.pid);
        }
    }
}

}  // namespace
}  // namespace scanwire::wire
