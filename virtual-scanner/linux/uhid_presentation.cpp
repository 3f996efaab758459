#include "uhid_presentation.h"

#include "hex.h"

namespace scanwire::sim {

namespace {

// The serial number in hex: its bytes may be anything, and the kernel puts
// the text into the device's uevent lines as it is.
UhidIdentity IdentityOf(const ScannerSettings& settings) {
    return {"Scanwire virtual scanner", ToHex(settings.serial), settings.vendorId, settings.productId};
}

}  // namespace

UhidPresentation::UhidPresentation(const ScannerSettings& settings, std::vector<std::uint8_t> descriptor,
                                   HostSide& host)
    : identity_(IdentityOf(settings)),
      descriptor_(std::move(descriptor)),
      numberedReports_(settings.numberedReports),
      side_(host) {}

std::string UhidPresentation::Appear() {
    if (!created_) {
        device_.Create(identity_, descriptor_);
        created_ = true;
    }
    return UhidPath;
}

void UhidPresentation::Vanish() {
    if (!created_) return;
    device_.Destroy();
    created_ = false;
    // The kernel's close that follows is not told twice.
    if (hostOpen_) {
        hostOpen_ = false;
        side_.HostClosed();
    }
}

Presentation::Sent UhidPresentation::SendInput(std::span<const std::uint8_t> report) {
    // A report the kernel refuses is lost, as one a device sends into a
    // full hidraw queue.
    device_.SendInput(report);
    return Sent::Yes;
}

void UhidPresentation::Watch(std::vector<pollfd>& fds, bool) { fds.push_back({device_.Fd(), POLLIN, 0}); }

void UhidPresentation::Serve(std::span<const pollfd> fds) {
    if (fds[0].revents & POLLIN) OnEvent(device_.ReadEvent());
}

void UhidPresentation::OnEvent(UhidEvent event) {
    switch (event.kind) {
    case UhidEvent::Kind::Opened:
        if (hostOpen_) break;
        hostOpen_ = true;
        side_.HostOpened();
        break;
    case UhidEvent::Kind::Closed:
        if (!hostOpen_) break;  // already told at Vanish
        hostOpen_ = false;
        side_.HostClosed();
        break;
    case UhidEvent::Kind::Output: {
        // The kernel hands over the report ID byte first. A device that
        // numbers no reports receives the rest when that byte is 0, as a
        // USB host would send it; any other first byte goes out with the
        // report, as a USB host sends a report ID the device never declared.
        // The kernel acks no output report: what to ack goes nowhere.
        std::span<const std::uint8_t> report(event.data);
        if (!numberedReports_ && !report.empty() && report[0] == 0) report = report.subspan(1);
        if (!report.empty()) side_.OutputReport(report);
        break;
    }
    case UhidEvent::Kind::Nothing:
        break;
    }
}

}  // namespace scanwire::sim
