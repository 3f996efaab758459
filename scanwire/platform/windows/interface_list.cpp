// The present HID interfaces: the system's HID interfaces as SetupAPI lists
// them, then virtual scanners in name order.
#include "platform/real_then_virtual.h"
#include "platform/windows/hid/hid_interfaces.h"
#include "platform/windows/virtual/link_devices.h"

namespace scanwire::platform {

std::unique_ptr<InterfaceList> InterfaceList::Take() {
    try {
        return std::make_unique<RealThenVirtual<windows_os::HidInterface>>(
            windows_os::ListHidInterfaces(), windows_os::ListVirtualScanners(), windows_os::OpenHidInterface,
            windows_os::DescribeHidInterface, windows_os::OpenVirtualScanner);
    } catch (const std::exception&) {
        return nullptr;  // out of memory while listing
    }
}

}  // namespace scanwire::platform
