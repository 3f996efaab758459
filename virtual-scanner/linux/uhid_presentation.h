// The scanner through /dev/uhid instead of the private socket: the kernel
// makes it a real HID device with a hidraw node, so the library's hidraw
// backend and every other HID program see it.
#pragma once

#include <cstdint>
#include <vector>

#include "presentation.h"
#include "scanner_options.h"
#include "uhid_device.h"

namespace scanwire::sim {

class UhidPresentation final : public Presentation {
public:
    // Opens /dev/uhid. Throws std::runtime_error with a one-line reason when
    // it cannot (no module, no write access).
    UhidPresentation(const ScannerSettings& settings, std::vector<std::uint8_t> descriptor, HostSide& host);
    ~UhidPresentation() override = default;  // the kernel removes the device when its descriptor closes

    std::string Appear() override;
    void Vanish() override;
    bool Visible() const override { return created_; }
    bool HostConnected() const override { return hostOpen_; }
    // The kernel takes every report at once; hidraw keeps 64 per reader.
    Sent SendInput(std::span<const std::uint8_t> report) override;
    std::string_view WhyOnlyOkWrites() const override {
        return "only ok with --uhid: the kernel takes every output report at once";
    }
    void Watch(std::vector<pollfd>& fds, bool inputWaiting) override;
    void Serve(std::span<const pollfd> fds) override;

private:
    void OnEvent(UhidEvent event);

    const UhidIdentity identity_;
    const std::vector<std::uint8_t> descriptor_;
    const bool numberedReports_;
    HostSide& side_;
    UhidDevice device_;
    bool created_ = false;
    bool hostOpen_ = false;
};

}  // namespace scanwire::sim
