// Real scanners through the kernel's hidraw driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::linux_os {

struct HidrawNode {
    std::string devicePath;  // /dev/hidrawN
    std::string pathText;    // the device path plus its IDs: /dev/hidrawN#vid_xxxx&pid_xxxx
};

// The hidraw nodes in numeric order; none when the driver is not loaded.
std::vector<HidrawNode> ListHidrawNodes();

// The vid_xxxx&pid_xxxx text from a uevent's HID_ID=bus:vendor:product line.
std::string IdsFromUevent(const std::string& uevent);

std::unique_ptr<Device> OpenHidraw(const HidrawNode& node);

}  // namespace scanwire::platform::linux_os
