// A hidraw node's strings from sysfs: the USB device's manufacturer, product
// and serial files where it is a USB device, else the HID device's own name
// and unique ID (uhid, Bluetooth); its report descriptor, which sysfs gives
// to every user; and whether this user may open the node.
#include "platform/linux/hidraw/hidraw_device.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace scanwire::platform::linux_os {

namespace {

std::string FirstLineOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string UeventValue(const std::filesystem::path& uevent, const std::string& key) {
    std::ifstream in(uevent);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

}  // namespace

InterfaceDetails DescribeHidraw(const HidrawNode& node) {
    InterfaceDetails details;
    const std::string& devicePath = node.devicePath;
    details.mayOpen = ::access(devicePath.c_str(), R_OK | W_OK) == 0;

    const std::filesystem::path hidDevice =
        std::filesystem::path("/sys/class/hidraw") / std::filesystem::path(devicePath).filename() / "device";
    std::ifstream descriptor(hidDevice / "report_descriptor", std::ios::binary);
    details.descriptor.assign(std::istreambuf_iterator<char>(descriptor), std::istreambuf_iterator<char>());

    std::error_code error;
    const auto resolved = std::filesystem::canonical(hidDevice, error);
    const auto usbDevice = error ? std::filesystem::path() : resolved.parent_path().parent_path();
    if (!usbDevice.empty() && std::filesystem::exists(usbDevice / "idVendor", error)) {
        details.manufacturer = FirstLineOf(usbDevice / "manufacturer");
        details.product = FirstLineOf(usbDevice / "product");
        details.serial = FirstLineOf(usbDevice / "serial");
    } else {
        details.product = UeventValue(hidDevice / "uevent", "HID_NAME");
        details.serial = UeventValue(hidDevice / "uevent", "HID_UNIQ");
    }
    return details;
}

}  // namespace scanwire::platform::linux_os
