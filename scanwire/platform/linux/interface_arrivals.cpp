// Interfaces that appear on Linux: hidraw nodes from the kernel's uevents,
// virtual scanners from inotify on their directory, both waited on with
// the caller's wake-up in one poll.
#include <poll.h>

#include "os/linux/wait.h"
#include "platform/linux/hidraw/hidraw_arrivals.h"
#include "platform/linux/virtual/scanner_arrivals.h"
#include "platform/platform.h"

namespace scanwire::platform {

namespace {

class LinuxArrivals final : public InterfaceArrivals {
public:
    bool WatchesAnything() const { return hidraw_.Descriptor() >= 0 || scanners_.Descriptor() >= 0; }

    std::vector<ListedInterface> Wait(Event& wake, std::optional<Milliseconds> limit) override {
        // A descriptor of -1 is left out by poll().
        pollfd fds[] = {{hidraw_.Descriptor(), POLLIN, 0},
                        {scanners_.Descriptor(), POLLIN, 0},
                        {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
        if (!os::PollUntil(fds, limit)) return {};
        std::vector<ListedInterface> arrived;
        if (fds[0].revents & POLLIN) arrived = hidraw_.TakeArrived();
        if (fds[1].revents & POLLIN) {
            for (auto& scanner : scanners_.TakeArrived()) arrived.push_back(std::move(scanner));
        }
        return arrived;
    }

private:
    linux_os::HidrawArrivals hidraw_;
    linux_os::ScannerArrivals scanners_;
};

}  // namespace

std::unique_ptr<InterfaceArrivals> InterfaceArrivals::Start() {
    try {
        auto arrivals = std::make_unique<LinuxArrivals>();
        if (!arrivals->WatchesAnything()) return nullptr;
        return arrivals;
    } catch (const std::exception&) {
        return nullptr;  // out of memory
    }
}

}  // namespace scanwire::platform
