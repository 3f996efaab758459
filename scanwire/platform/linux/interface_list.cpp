// The present HID interfaces: hidraw nodes in numeric order, then virtual
// scanners in name order.
#include "platform/linux/hidraw/hidraw_device.h"
#include "platform/linux/virtual/link_devices.h"
#include "platform/real_then_virtual.h"

namespace scanwire::platform {

std::unique_ptr<InterfaceList> InterfaceList::Take() {
    try {
        return std::make_unique<RealThenVirtual<linux_os::HidrawNode>>(
            linux_os::ListHidrawNodes(), linux_os::ListVirtualScanners(), linux_os::OpenHidraw,
            linux_os::DescribeHidraw, linux_os::OpenVirtualScanner);
    } catch (const std::exception&) {
        return nullptr;  // out of memory while listing
    }
}

}  // namespace scanwire::platform
