// The system's HID interfaces, as the device-setup API lists them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

struct HidInterface {
    std::wstring devicePath;  // what CreateFileW opens
    std::string pathText;     // the same path in UTF-8, carrying vid_xxxx&pid_xxxx
};

// The present HID interfaces in the order the system lists them; none when
// the list cannot be had.
std::vector<HidInterface> ListHidInterfaces();

// Opens the interface for overlapped reading and writing, or a keyboard
// for reading through Raw Input; empty when it cannot be opened.
std::unique_ptr<Device> OpenHidInterface(const HidInterface& hid);

}  // namespace scanwire::platform::windows_os
