#include "platform/linux/hidraw/evdev_grab.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "diagnostics/log.h"

namespace scanwire::platform::linux_os {

std::vector<std::string> EvdevNodesOf(const std::string& name, const std::string& sysfsRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The hidraw node's device is the HID device; its input devices sit
    // beneath it, each with its event node.
    const fs::path hidDevice = fs::canonical(fs::path(sysfsRoot) / "class/hidraw" / name / "device", error);
    if (error) return {};
    std::vector<std::string> nodes;
    for (const auto& input : fs::directory_iterator(hidDevice / "input", error)) {
        std::error_code inner;
        for (const auto& entry : fs::directory_iterator(input.path(), inner)) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.rfind("event", 0) == 0) nodes.push_back("/dev/input/" + leaf);
        }
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

EvdevGrab EvdevGrab::Take(const std::string& name) {
    EvdevGrab grab;
    const auto nodes = EvdevNodesOf(name);
    if (nodes.empty()) {
        SCANWIRE_LOG_INFO("open: %s: no event node of the same device to hold: its keys may also reach the desktop",
                          name.c_str());
    }
    for (const auto& node : nodes) {
        os::UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd || ::ioctl(fd.get(), EVIOCGRAB, 1) != 0) {
            SCANWIRE_LOG_ERROR("open: %s: %s cannot be held (%s): the scanner's keys also reach the desktop%s",
                               name.c_str(), node.c_str(), std::strerror(errno),
                               errno == EACCES || errno == EPERM
                                   ? "; 70-scanwire.rules grants access to its event nodes as to its hidraw node"
                                   : "");
            continue;
        }
        SCANWIRE_LOG_INFO("open: %s: %s held: the scanner's keys reach no one else", name.c_str(), node.c_str());
        grab.nodes_.push_back(std::move(fd));
        grab.held_.push_back(node);
    }
    return grab;
}

}  // namespace scanwire::platform::linux_os
