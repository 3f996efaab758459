// The interface list every platform presents: its real HID interfaces in
// the system's order, then the user's virtual scanners in name order. Each
// platform says how the two kinds are found and opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform {

// `Real` carries its path text in `pathText`; a virtual scanner is known by
// its path text alone.
template <typename Real>
class RealThenVirtual final : public InterfaceList {
public:
    using OpenReal = std::unique_ptr<Device> (*)(const Real&);
    using OpenVirtual = std::unique_ptr<Device> (*)(const std::string&, const OpenWait&);

    RealThenVirtual(std::vector<Real> real, std::vector<std::string> virtuals, OpenReal openReal,
                    OpenVirtual openVirtual)
        : real_(std::move(real)), virtual_(std::move(virtuals)), openReal_(openReal), openVirtual_(openVirtual) {}

    std::optional<std::string> PathAt(int index) const override {
        if (const Real* real = RealAt(index)) return real->pathText;
        if (const std::string* name = VirtualAt(index)) return *name;
        return std::nullopt;
    }

    std::optional<InterfaceKind> KindAt(int index) const override {
        if (RealAt(index)) return InterfaceKind::Hid;
        if (VirtualAt(index)) return InterfaceKind::VirtualScanner;
        return std::nullopt;
    }

    using InterfaceList::Open;
    std::unique_ptr<Device> Open(int index, const OpenWait& wait) const override {
        if (const Real* real = RealAt(index)) return openReal_(*real);
        if (const std::string* name = VirtualAt(index)) return openVirtual_(*name, wait);
        return nullptr;
    }

private:
    const Real* RealAt(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= real_.size()) return nullptr;
        return &real_[static_cast<std::size_t>(index)];
    }
    const std::string* VirtualAt(int index) const {
        if (index < 0) return nullptr;
        const std::size_t at = static_cast<std::size_t>(index);
        if (at < real_.size() || at - real_.size() >= virtual_.size()) return nullptr;
        return &virtual_[at - real_.size()];
    }

    std::vector<Real> real_;
    std::vector<std::string> virtual_;
    OpenReal openReal_;
    OpenVirtual openVirtual_;
};

}  // namespace scanwire::platform
