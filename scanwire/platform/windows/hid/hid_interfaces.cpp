#include "platform/windows/hid/hid_interfaces.h"

namespace scanwire::platform::windows_os {

// Not yet: the HID backend lands next.
std::vector<HidInterface> ListHidInterfaces() { return {}; }

std::unique_ptr<Device> OpenHidInterface(const HidInterface&) { return nullptr; }

}  // namespace scanwire::platform::windows_os
