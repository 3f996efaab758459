// The interface list every platform presents: its real HID interfaces in
// the system's order, then the user's virtual scanners in name order. Each
// platform says how the two kinds are found, described and opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace scanwire::platform {

// `Real` carries its path text in `pathText` and its IDs in `ids`; each
// virtual scanner comes listed, by the name it is opened by.
template <typename Real>
class RealThenVirtual final : public InterfaceList {
public:
    using OpenReal = OpenResult (*)(const Real&);
    using DescribeReal = InterfaceDetails (*)(const Real&);
    using OpenVirtual = OpenResult (*)(const std::string&, const OpenWait&);

    RealThenVirtual(std::vector<Real> real, std::vector<ListedInterface> virtuals, OpenReal openReal,
                    DescribeReal describeReal, OpenVirtual openVirtual)
        : real_(std::move(real)),
          virtual_(std::move(virtuals)),
          openReal_(openReal),
          describeReal_(describeReal),
          openVirtual_(openVirtual) {}

    std::optional<ListedInterface> At(int index) const override {
        if (const Real* real = RealAt(index)) return ListedInterface{real->pathText, InterfaceKind::Hid, real->ids};
        if (const ListedInterface* scanner = VirtualAt(index)) return *scanner;
        return std::nullopt;
    }

    InterfaceDetails DetailsAt(int index) const override {
        if (const Real* real = RealAt(index)) return describeReal_(*real);
        return {};
    }

    using InterfaceList::Open;
    OpenResult Open(int index, const OpenWait& wait) const override {
        if (const Real* real = RealAt(index)) return openReal_(*real);
        if (const ListedInterface* scanner = VirtualAt(index)) return openVirtual_(scanner->path, wait);
        return {OpenFault::NotFound, "no interface at index " + std::to_string(index)};
    }

private:
    const Real* RealAt(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= real_.size()) return nullptr;
        return &real_[static_cast<std::size_t>(index)];
    }
    const ListedInterface* VirtualAt(int index) const {
        if (index < 0) return nullptr;
        const std::size_t at = static_cast<std::size_t>(index);
        if (at < real_.size() || at - real_.size() >= virtual_.size()) return nullptr;
        return &virtual_[at - real_.size()];
    }

    std::vector<Real> real_;
    std::vector<ListedInterface> virtual_;
    OpenReal openReal_;
    DescribeReal describeReal_;
    OpenVirtual openVirtual_;
};

}  // namespace scanwire::platform
