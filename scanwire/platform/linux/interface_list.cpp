// The present HID interfaces: hidraw nodes in numeric order, then virtual
// scanners in name order.
#include <variant>

#include "platform/linux/hidraw/hidraw_device.h"
#include "platform/linux/virtual/virtual_scanners.h"
#include "platform/platform.h"

namespace scanwire::platform {

namespace {

using linux_os::HidrawNode;
using VirtualScannerPath = std::string;
using Interface = std::variant<HidrawNode, VirtualScannerPath>;

class LinuxInterfaceList final : public InterfaceList {
public:
    LinuxInterfaceList() {
        for (auto& node : linux_os::ListHidrawNodes()) interfaces_.emplace_back(std::move(node));
        for (auto& path : linux_os::ListVirtualScanners()) interfaces_.emplace_back(std::move(path));
    }

    std::optional<std::string> PathAt(int index) const override {
        const auto* entry = At(index);
        if (!entry) return std::nullopt;
        if (const auto* node = std::get_if<HidrawNode>(entry)) return node->pathText;
        return std::get<VirtualScannerPath>(*entry);
    }

    std::unique_ptr<Device> Open(int index) const override {
        const auto* entry = At(index);
        if (!entry) return nullptr;
        if (const auto* node = std::get_if<HidrawNode>(entry)) return linux_os::OpenHidraw(*node);
        return linux_os::OpenVirtualScanner(std::get<VirtualScannerPath>(*entry));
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
        return std::make_unique<LinuxInterfaceList>();
    } catch (const std::exception&) {
        return nullptr;  // out of memory while listing
    }
}

}  // namespace scanwire::platform
