// The event nodes a keyboard-mode scanner's grab holds: those of the same HID
// device as its hidraw node, found through sysfs, and no other's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/hidraw/evdev_grab.h"

namespace scanwire::platform::linux_os {
namespace {

namespace fs = std::filesystem;

TEST(EvdevGrabTest, EventNodesAreThoseOfTheSameHidDevice) {
    const fs::path root = fs::temp_directory_path() / ("scanwire-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Two HID devices: the scanner (a keyboard with two input devices) and another keyboard.
    const fs::path scanner = root / "devices/usb1/1-1/0003:F5CA:5C01.0004";
    const fs::path other = root / "devices/usb1/1-2/0003:046D:C31C.0005";
    for (const char* node : {"input/input7/event5", "input/input8/event6", "input/input7/mouse0"}) {
        fs::create_directories(scanner / node);
    }
    fs::create_directories(other / "input/input9/event7");
    fs::create_directories(scanner / "hidraw/hidraw2");
    fs::create_directories(root / "class/hidraw/hidraw2");
    fs::create_directories(root / "class/hidraw/hidraw3");
    fs::create_directory_symlink(scanner, root / "class/hidraw/hidraw2/device");
    fs::create_directory_symlink(other, root / "class/hidraw/hidraw3/device");

    EXPECT_EQ(EvdevNodesOf("hidraw2", root.string()),
              (std::vector<std::string>{"/dev/input/event5", "/dev/input/event6"}));
    EXPECT_EQ(EvdevNodesOf("hidraw3", root.string()), (std::vector<std::string>{"/dev/input/event7"}));
    EXPECT_TRUE(EvdevNodesOf("hidraw9", root.string()).empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace scanwire::platform::linux_os
