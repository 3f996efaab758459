#include "platform/linux/hidraw/hidraw_nodes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "wire/device_ids.h"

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
    if (error != std::errc{} || end != last) return std::nullopt;
    return number;
}

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::optional<wire::DeviceIds> IdsFromUevent(const std::string& uevent) {
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
            return wire::DeviceIds{static_cast<int>(vendor & 0xFFFFu), static_cast<int>(product & 0xFFFFu)};
        }
    }
    return std::nullopt;
}

ListedInterface Listed(const HidrawNode& node) { return {node.pathText, InterfaceKind::Hid, node.ids}; }

std::vector<HidrawNode> ListHidrawNodes() {
    std::vector<std::pair<unsigned, std::string>> numbered;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(HidrawClass, error)) {
        const auto name = entry.path().filename().string();
        if (const auto number = NodeNumber(name)) numbered.emplace_back(*number, name);
    }
    std::sort(numbered.begin(), numbered.end());

    std::vector<HidrawNode> nodes;
    nodes.reserve(numbered.size());
    for (const auto& [number, name] : numbered) nodes.push_back(DescribeHidrawNode(name));
    return nodes;
}

HidrawNode DescribeHidrawNode(const std::string& name) {
    const auto ids = IdsFromUevent(ReadSmallFile(std::filesystem::path(HidrawClass) / name / "device" / "uevent"));
    std::string devicePath = "/dev/" + name;
    std::string pathText = devicePath;
    if (ids) {
        pathText += "#";
        pathText += wire::FormatDeviceIds(static_cast<unsigned>(ids->vid), static_cast<unsigned>(ids->pid)).data();
    }
    return {std::move(devicePath), std::move(pathText), ids};
}

}  // namespace scanwire::platform::linux_os
