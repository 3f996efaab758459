// Interfaces that appear on Windows: HID interfaces from the configuration
// manager, virtual scanners from a change notice on their marker folder,
// both waited on with the caller's wake-up in one wait.
#include <windows.h>

#include <exception>

#include "os/windows/wait_limit.h"
#include "platform/platform.h"
#include "platform/windows/hid/hid_arrivals.h"
#include "platform/windows/hid/hid_interfaces.h"
#include "platform/windows/virtual/scanner_arrivals.h"

namespace scanwire::platform {

namespace {

class WindowsArrivals final : public InterfaceArrivals {
public:
    bool WatchesAnything() const { return hid_.Event() != nullptr || scanners_.Event() != nullptr; }

    std::vector<ListedInterface> Wait(Event& wake, std::optional<Milliseconds> limit) override {
        HANDLE handles[3];
        DWORD count = 0;
        handles[count++] = reinterpret_cast<HANDLE>(wake.NativeHandle());
        const HANDLE hid = hid_.Event(), scanners = scanners_.Event();
        if (hid != nullptr) handles[count++] = hid;
        if (scanners != nullptr) handles[count++] = scanners;
        const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, os::WaitLimit(limit));
        if (woken == WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + count) return {};  // woken, timed out or failed
        // Both looked at: a notice of either may have come with the other's.
        std::vector<ListedInterface> arrived;
        if (hid != nullptr && ::WaitForSingleObject(hid, 0) == WAIT_OBJECT_0) {
            for (auto& path : hid_.TakeArrived()) arrived.push_back(windows_os::ListedHid(std::move(path)));
        }
        if (scanners != nullptr && ::WaitForSingleObject(scanners, 0) == WAIT_OBJECT_0) {
            for (auto& scanner : scanners_.TakeArrived()) arrived.push_back(std::move(scanner));
        }
        return arrived;
    }

private:
    windows_os::HidArrivals hid_;
    windows_os::ScannerArrivals scanners_;
};

}  // namespace

std::unique_ptr<InterfaceArrivals> InterfaceArrivals::Start() {
    try {
        auto arrivals = std::make_unique<WindowsArrivals>();
        if (!arrivals->WatchesAnything()) return nullptr;
        return arrivals;
    } catch (const std::exception&) {
        return nullptr;  // no memory, or no thread for the notice window
    }
}

}  // namespace scanwire::platform
