// The system's HID interfaces, as the device-setup API lists them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

struct HidInterface {
    std::wstring devicePath;  // what CreateFileW opens
    std::string pathText;     // the same path in UTF-8
    // From the path, which carries vid_xxxx&pid_xxxx (or VID_XXXX&PID_XXXX)
    // as the system names most devices; else from hid.dll's attributes;
    // empty when neither tells.
    std::optional<wire::DeviceIds> ids;
};

// The present HID interfaces in the order the system lists them; none when
// the list cannot be had.
std::vector<HidInterface> ListHidInterfaces();

// The interface at a device path (UTF-8) as the interface list lists it,
// its IDs read from the path, or else from hid.dll.
ListedInterface ListedHid(std::string pathText);

// Opens the interface for overlapped reading and writing, or a keyboard
// for reading through Raw Input; on failure, why.
OpenResult OpenHidInterface(const HidInterface& hid);

// What hid.dll tells of the interface without reading from it.
InterfaceDetails DescribeHidInterface(const HidInterface& hid);

}  // namespace scanwire::platform::windows_os
