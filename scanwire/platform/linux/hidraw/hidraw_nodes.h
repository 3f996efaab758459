// The kernel's hidraw nodes and the IDs of the HID devices behind them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "wire/device_ids.h"

namespace scanwire::platform::linux_os {

struct HidrawNode {
    std::string devicePath;  // /dev/hidrawN
    // The device path and its IDs, /dev/hidrawN#vid_xxxx&pid_xxxx, which
    // the scanner API's list shows and opens again; the device path alone
    // when the system tells no IDs.
    std::string pathText;
    std::optional<wire::DeviceIds> ids;
};

// The hidraw nodes in numeric order; none when the driver is not loaded.
std::vector<HidrawNode> ListHidrawNodes();

// The node of that name (hidrawN), its IDs read from the system.
HidrawNode DescribeHidrawNode(const std::string& name);

// The node as the interface list lists it.
ListedInterface Listed(const HidrawNode& node);

// The IDs in a uevent's HID_ID=bus:vendor:product line; empty without one.
std::optional<wire::DeviceIds> IdsFromUevent(const std::string& uevent);

}  // namespace scanwire::platform::linux_os
