// A keyboard-mode scanner's keystrokes kept from everyone else: the evdev
// nodes the kernel made for the same HID device as its hidraw node, each
// held with EVIOCGRAB for as long as this lives (the kernel lets go when
// the process dies). The scanner's reports still come through hidraw.
#pragma once

#include <string>
#include <vector>

#include "os/linux/unique_fd.h"

namespace scanwire::platform::linux_os {

class EvdevGrab {
public:
    // Grabs every event node under the HID device of hidraw node `name`
    // (hidrawN); one that cannot be opened or grabbed is said in the log.
    static EvdevGrab Take(const std::string& name);

    // The /dev/input nodes held.
    const std::vector<std::string>& Held() const { return held_; }

private:
    std::vector<os::UniqueFd> nodes_;
    std::vector<std::string> held_;
};

// The event nodes (/dev/input/eventK) of the HID device behind hidraw node
// `name`, as sysfs lists them under `sysfsRoot`.
std::vector<std::string> EvdevNodesOf(const std::string& name, const std::string& sysfsRoot = "/sys");

}  // namespace scanwire::platform::linux_os
