// The order and kinds of the interface list every backend presents: the
// system's HID interfaces, then the user's virtual scanners.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/real_then_virtual.h"

namespace scanwire::platform {
namespace {

struct RealInterface {
    std::string pathText;
    std::optional<wire::DeviceIds> ids;
};

TEST(InterfaceList, HidInterfacesComeFirstThenVirtualScanners) {
    const RealThenVirtual<RealInterface> list(
        {{"hid-a#vid_0001&pid_0002", wire::DeviceIds{1, 2}},
         {"hid-b#vid_12ab&pid_00cd", wire::DeviceIds{0x12AB, 0xCD}}},
        {{"vid_f5ca&pid_5c01.1", InterfaceKind::VirtualScanner, wire::DeviceIds{0xF5CA, 0x5C01}}},
        [](const RealInterface&) -> OpenResult {
            return {OpenFault::NotFound, ""};
        },
        [](const RealInterface&) { return InterfaceDetails{}; },
        [](const std::string&, const OpenWait&) -> OpenResult {
            return {OpenFault::NotFound, ""};
        });
    struct Case {
        int index;
        std::optional<std::string> path;
        std::optional<InterfaceKind> kind;
        std::optional<wire::DeviceIds> ids = std::nullopt;
    };
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt},
        {0, "hid-a#vid_0001&pid_0002", InterfaceKind::Hid, wire::DeviceIds{1, 2}},
        {1, "hid-b#vid_12ab&pid_00cd", InterfaceKind::Hid, wire::DeviceIds{0x12AB, 0xCD}},
        {2, "vid_f5ca&pid_5c01.1", InterfaceKind::VirtualScanner, wire::DeviceIds{0xF5CA, 0x5C01}},
        {3, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list.PathAt(c.index), c.path);
        EXPECT_EQ(list.KindAt(c.index), c.kind);
        const auto listed = list.At(c.index);
        EXPECT_EQ(listed ? listed->ids : std::nullopt, c.ids);
    }
}

}  // namespace
}  // namespace scanwire::platform
