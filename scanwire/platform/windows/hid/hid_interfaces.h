// The system's HID interfaces, as SetupAPI lists them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

struct HidInterface {
    std::wstring devicePath;  // what CreateFileW opens
    std::string pathText;     // the same in UTF-8, which discovery matches
};

// The present HID interfaces in the order the system lists them.
std::vector<HidInterface> ListHidInterfaces();

// Empty when the interface cannot be opened for reading and writing.
std::unique_ptr<Device> OpenHidInterface(const HidInterface& hid);

}  // namespace scanwire::platform::windows_os
