/*
 * Finds hidraw nodes through sysfs and opens one as a device. ListHidrawNodes takes the names
 * NodeNumber accepts, sorts them by number and adds to each path the IDs that IdsFromUevent finds
 * in its uevent; OpenHidraw takes one such entry and opens its device path. Missing IDs or report
 * lengths do not keep a node from being listed or opened.
 */
#include "platform/linux/hidraw.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "descriptor/report_descriptor.h"
#include "diagnostics/log.h"
#include "platform/linux/report_device.h"

namespace scanwire::platform::linux_os {

namespace {

constexpr const char* HidrawClass = "/sys/class/hidraw";

std::optional<unsigned> NodeNumber(const std::string& name) {
    constexpr std::string_view prefix = "hidraw";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole rest must be digits: hidraw12 gives 12, while hidraw1a stops at the a and is
    // refused.
    if (error != std::errc{} || end != last) return std::nullopt;
    return number;
}

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<descriptor::ReportLengths> ReadDescriptorLengths(int fd) {
    int size = 0;
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE because it later sets the length of the
    // span over the fixed array in value.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
    return descriptor::ParseReportLengths(
        std::span<const std::uint8_t>(descriptor.value, descriptor.size));
}

}  // namespace

std::string IdsFromUevent(const std::string& uevent) {
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
            char ids[32];
            // HID_ID=0003:00001234:0000ABCD becomes vid_1234&pid_abcd; the masks hold each ID to
            // four digits, so the 17 characters fit the buffer.
            std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", vendor & 0xFFFFu, product & 0xFFFFu);
            return ids;
        }
    }
    return {};
}

std::vector<HidrawNode> ListHidrawNodes() {
    std::vector<std::pair<unsigned, std::string>> numbered;
    std::error_code error;
    // With an error code passed, a class folder that does not exist gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(HidrawClass, error)) {
        const auto name = entry.path().filename().string();
        if (const auto number = NodeNumber(name)) numbered.emplace_back(*number, name);
    }
    // Pairs compare by number first; by name alone, hidraw10 would come before hidraw2.
    std::sort(numbered.begin(), numbered.end());

    std::vector<HidrawNode> nodes;
    for (const auto& [number, name] : numbered) {
        const auto ids = IdsFromUevent(
            ReadSmallFile(std::filesystem::path(HidrawClass) / name / "device" / "uevent"));
        const std::string devicePath = "/dev/" + name;
        nodes.push_back({devicePath, ids.empty() ? devicePath : devicePath + "#" + ids});
    }
    return nodes;
}

std::unique_ptr<Device> OpenHidraw(const HidrawNode& node) {
    // Non-blocking, so a read with no report waiting fails with EAGAIN instead of holding the
    // thread.
    UniqueFd fd(::open(node.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd) SCANWIRE_LOG_ERROR("open: %s: %s%s", node.devicePath.c_str(), std::strerror(errno), errno == EACCES || errno == EPERM ? ": this user may not use it; a udev rule grants access: 70-scanwire.rules with the scanner's IDs in /etc/udev/rules.d/" : "");
    if (!fd) return nullptr;
    const auto lengths = ReadDescriptorLengths(fd.get());
    return std::make_unique<ReportDevice>(Transport::Hidraw, std::move(fd), lengths);
}

}  // namespace scanwire::platform::linux_os
