// The present HID interfaces: the system's HID interfaces as SetupAPI lists
// them, then virtual scanners in name order.
#include <variant>

#include "platform/platform.h"
#include "platform/windows/hid/hid_interfaces.h"
#include "platform/windows/virtual/virtual_scanners.h"

namespace scanwire::platform {

namespace {

using windows_os::HidInterface;
using VirtualScannerName = std::string;
using Interface = std::variant<HidInterface, VirtualScannerName>;

class WindowsInterfaceList final : public InterfaceList {
public:
    WindowsInterfaceList() {
        for (auto& hid : windows_os::ListHidInterfaces()) interfaces_.emplace_back(std::move(hid));
        for (auto& name : windows_os::ListVirtualScanners()) interfaces_.emplace_back(std::move(name));
    }

    std::optional<std::string> PathAt(int index) const override {
        const auto* entry = At(index);
        if (!entry) return std::nullopt;
        if (const auto* hid = std::get_if<HidInterface>(entry)) return hid->pathText;
        return std::get<VirtualScannerName>(*entry);
    }

    std::unique_ptr<Device> Open(int index) const override {
        const auto* entry = At(index);
        if (!entry) return nullptr;
        if (const auto* hid = std::get_if<HidInterface>(entry)) return windows_os::OpenHidInterface(*hid);
        return windows_os::OpenVirtualScanner(std::get<VirtualScannerName>(*entry));
    }

private:
    const Interface* At(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= interfaces_.size()) return nullptr;
        return &interfaces_[static_cast<std::size_t>(index)];
    }

    std::vector<Interface> interfaces_;
};

}  // namespace

std::unique_ptr<InterfaceList> InterfaceList::Take() {
    try {
        return std::make_unique<WindowsInterfaceList>();
    } catch (const std::exception&) {
        return nullptr;  // out of memory while listing
    }
}

}  // namespace scanwire::platform
