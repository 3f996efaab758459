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
};

TEST(InterfaceList, HidInterfacesComeFirstThenVirtualScanners) {
    const RealThenVirtual<RealInterface> list(
        {{"hid-a#vid_0001&pid_0002"}, {"hid-b#vid_12ab&pid_00cd"}}, {"vid_f5ca&pid_5c01.1"},
        [](const RealInterface&) -> std::unique_ptr<Device> { return nullptr; },
        [](const std::string&, const OpenWait&) -> std::unique_ptr<Device> { return nullptr; });
    struct Case {
        int index;
        std::optional<std::string> path;
        std::optional<InterfaceKind> kind;
    };
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt},
        {0, "hid-a#vid_0001&pid_0002", InterfaceKind::Hid},
        {1, "hid-b#vid_12ab&pid_00cd", InterfaceKind::Hid},
        {2, "vid_f5ca&pid_5c01.1", InterfaceKind::VirtualScanner},
        {3, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list.PathAt(c.index), c.path);
        EXPECT_EQ(list.KindAt(c.index), c.kind);
    }
}

}  // namespace
}  // namespace scanwire::platform
