// The kernel's hidraw nodes and the IDs of the HID devices behind them.
#pragma once

#include <string>
#include <vector>

namespace scanwire::platform::linux_os {

struct HidrawNode {
    std::string devicePath;  // /dev/hidrawN
    std::string pathText;    // the device path plus its IDs: /dev/hidrawN#vid_xxxx&pid_xxxx
};

// The hidraw nodes in numeric order; none when the driver is not loaded.
std::vector<HidrawNode> ListHidrawNodes();

// The node of that name (hidrawN), its IDs read from the system.
HidrawNode DescribeHidrawNode(const std::string& name);

// The vid_xxxx&pid_xxxx text from a uevent's HID_ID=bus:vendor:product line.
std::string IdsFromUevent(const std::string& uevent);

}  // namespace scanwire::platform::linux_os
