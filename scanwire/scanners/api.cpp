// The scanner API's exports: each finds what it works on, hands it to the
// library's own code and lets no exception out.
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/limits.h"
#include "core/session_lease.h"
#include "diagnostics/log.h"
#include "keyboard/system_layouts.h"
#include "scanners/failure.h"
#include "scanners/listing.h"
#include "scanners/open_scanners.h"
#include "wire/device_ids.h"

namespace scanwire::scanners {

namespace {

template <class Body>
sws_status GuardedStatus(Body body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        return Failed(SWS_ERROR_RESOURCES, error.what());
    }
}

// The one interface at a path, as a list of its own: opening by path is
// discovery among it alone.
class OneInterface final : public platform::InterfaceList {
public:
    OneInterface(const platform::InterfaceList& all, int index) : all_(all), index_(index) {}
    std::optional<platform::ListedInterface> At(int index) const override {
        return index == 0 ? all_.At(index_) : std::nullopt;
    }
    platform::InterfaceDetails DetailsAt(int index) const override {
        return index == 0 ? all_.DetailsAt(index_) : platform::InterfaceDetails{};
    }
    using InterfaceList::Open;
    platform::OpenResult Open(int index, const platform::OpenWait& wait) const override {
        if (index == 0) return all_.Open(index_, wait);
        return {platform::OpenFault::NotFound, "no interface at index " + std::to_string(index)};
    }

private:
    const platform::InterfaceList& all_;
    const int index_;
};

std::unique_ptr<platform::InterfaceList> TakeInterfaces() { return platform::InterfaceList::Take(); }

// A call on an open scanner: the scanner while the lease lasts.
class Using {
public:
    explicit Using(sws_scanner handle) : open_(TheOpenScanners().Find(handle)) {
        if (open_) lease_.emplace(open_->leases);
    }
    explicit operator bool() const { return lease_ && *lease_; }
    Scanner& operator*() const { return **lease_; }
    Scanner* operator->() const { return lease_->get(); }
    ApiScanner& Api() const { return *open_; }

private:
    std::shared_ptr<ApiScanner> open_;
    std::optional<SessionLease> lease_;
};

// Why a command-port call that failed failed.
sws_status CommandFailure(const Using& scanner, const diagnostics::ErrorCapture& capture) {
    const char* detail = capture.Empty() ? "" : capture.Text();
    if (scanner->Closing()) return Failed(SWS_ERROR_CLOSED, detail);
    if (scanner->Commands().DeviceGone()) return Failed(SWS_ERROR_GONE, detail);
    return Failed(SWS_ERROR_TIMED_OUT, detail);
}

sws_status OpenAmong(const platform::InterfaceList& interfaces, int vid, int pid, sws_event_handler handler,
                     void* context, sws_scanner* scanner) {
    return TheOpenScanners().Open(interfaces, vid, pid, handler, context, scanner);
}

}  // namespace

}  // namespace scanwire::scanners

using scanwire::scanners::CommandFailure;
using scanwire::scanners::Failed;
using scanwire::scanners::GuardedStatus;
using scanwire::scanners::LastFailure;
using scanwire::scanners::ListScanners;
using scanwire::scanners::OneInterface;
using scanwire::scanners::OpenAmong;
using scanwire::scanners::StatusText;
using scanwire::scanners::TakeInterfaces;
using scanwire::scanners::TheOpenScanners;
using scanwire::scanners::Using;
namespace wire = scanwire::wire;

extern "C" SWS_API const char* SWS_CALL sws_status_text(sws_status status) { return StatusText(status); }

extern "C" SWS_API const char* SWS_CALL sws_last_failure(void) { return LastFailure(); }

extern "C" SWS_API uint64_t SWS_CALL sws_now_ns(void) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

extern "C" SWS_API sws_status SWS_CALL sws_list(sws_device_list** list) {
    if (list == nullptr) return Failed(SWS_ERROR_ARGUMENT, "list: NULL");
    *list = nullptr;
    return GuardedStatus([&] {
        const auto interfaces = TakeInterfaces();
        if (!interfaces) return Failed(SWS_ERROR_SYSTEM, "list: the HID interfaces could not be listed");
        auto made = std::make_unique<sws_device_list>();
        made->scanners = ListScanners(*interfaces);
        *list = made.release();
        return SWS_OK;
    });
}

extern "C" SWS_API size_t SWS_CALL sws_list_count(const sws_device_list* list) {
    return list == nullptr ? 0 : list->scanners.size();
}

extern "C" SWS_API const sws_device_info* SWS_CALL sws_list_at(const sws_device_list* list, size_t index) {
    if (list == nullptr || index >= list->scanners.size()) return nullptr;
    return &list->scanners[index].info;
}

extern "C" SWS_API void SWS_CALL sws_list_free(sws_device_list* list) {
    const std::unique_ptr<sws_device_list> owned(list);
}

extern "C" SWS_API sws_status SWS_CALL sws_open_ids(int vid, int pid, sws_event_handler handler, void* context,
                                                    sws_scanner* scanner) {
    if (scanner != nullptr) *scanner = 0;
    if (scanner == nullptr || handler == nullptr) return Failed(SWS_ERROR_ARGUMENT, "open: NULL handler or handle");
    if (!wire::IdsInRange(vid, pid)) return Failed(SWS_ERROR_ARGUMENT, "open: IDs must be 0..65535");
    return GuardedStatus([&] {
        const auto interfaces = TakeInterfaces();
        if (!interfaces) return Failed(SWS_ERROR_SYSTEM, "open: the HID interfaces could not be listed");
        return OpenAmong(*interfaces, vid, pid, handler, context, scanner);
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_open_path(const char* path, sws_event_handler handler, void* context,
                                                     sws_scanner* scanner) {
    if (scanner != nullptr) *scanner = 0;
    if (path == nullptr || scanner == nullptr || handler == nullptr) {
        return Failed(SWS_ERROR_ARGUMENT, "open: NULL path, handler or handle");
    }
    return GuardedStatus([&] {
        const std::string noIds = std::string("open: ") + path + ": the path carries no vid_xxxx&pid_xxxx";
        const auto interfaces = TakeInterfaces();
        if (!interfaces) return Failed(SWS_ERROR_SYSTEM, "open: the HID interfaces could not be listed");
        // Opened by the IDs the list gives, whatever the path's text says.
        for (int index = 0; index < scanwire::InterfaceSearchLimit; ++index) {
            const auto listed = interfaces->At(index);
            if (!listed) break;
            if (listed->path != path) continue;
            if (!listed->ids) return Failed(SWS_ERROR_ARGUMENT, noIds);
            const OneInterface one(*interfaces, index);
            return OpenAmong(one, listed->ids->vid, listed->ids->pid, handler, context, scanner);
        }
        // A text no list would give is the host's mistake, not a scanner gone.
        if (!wire::IdsInPath(path)) return Failed(SWS_ERROR_ARGUMENT, noIds);
        return Failed(SWS_ERROR_NOT_FOUND, std::string("open: ") + path + ": no such interface attached");
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_close(sws_scanner scanner) {
    return GuardedStatus([&] { return TheOpenScanners().Close(scanner); });
}

extern "C" SWS_API sws_status SWS_CALL sws_write(sws_scanner handle, const void* data, size_t len) {
    return GuardedStatus([&] {
        const Using scanner(handle);
        if (!scanner) return Failed(SWS_ERROR_HANDLE);
        if (data == nullptr && len > 0) return Failed(SWS_ERROR_ARGUMENT, "write: NULL data");
        if (len > ULONG_MAX) return Failed(SWS_ERROR_ARGUMENT, "write: longer than an unsigned long");
        if (!scanner->Commands().TakesCommands()) {
            return Failed(SWS_ERROR_NO_COMMAND_CHANNEL, "write: a point-of-sale scanner takes no commands");
        }
        // Nothing to send is sent, from NULL too (the core's write refuses NULL).
        if (len == 0) return SWS_OK;
        const scanwire::diagnostics::ErrorCapture capture;
        if (scanner->Commands().Write(data, static_cast<unsigned long>(len))) return SWS_OK;
        return CommandFailure(scanner, capture);
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_serial_number(sws_scanner handle, char* sn) {
    return GuardedStatus([&] {
        const Using scanner(handle);
        if (!scanner) return Failed(SWS_ERROR_HANDLE);
        if (sn == nullptr) return Failed(SWS_ERROR_ARGUMENT, "serial number: NULL");
        if (scanner.Api().HandlerRunningHere()) {
            return Failed(SWS_ERROR_IN_HANDLER, "serial number: its answer comes on this very thread");
        }
        if (!scanner->Commands().HasSerialNumberExchange()) {
            return Failed(SWS_ERROR_NO_COMMAND_CHANNEL, "serial number: a point-of-sale scanner has no such exchange");
        }
        const scanwire::diagnostics::ErrorCapture capture;
        int length = 0;
        if (scanner->Commands().AskSerialNumber(sn, &length)) return SWS_OK;
        return CommandFailure(scanner, capture);
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_connected(sws_scanner handle) {
    return GuardedStatus([&] {
        const Using scanner(handle);
        if (!scanner) return Failed(SWS_ERROR_HANDLE);
        if (scanner.Api().HandlerRunningHere()) {
            return Failed(SWS_ERROR_IN_HANDLER, "connected: its answer comes on this very thread");
        }
        const scanwire::diagnostics::ErrorCapture capture;
        if (scanner->Commands().Answers()) return SWS_OK;
        return CommandFailure(scanner, capture);
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_set_receive_timeout(sws_scanner handle, int ms) {
    return GuardedStatus([&] {
        const Using scanner(handle);
        if (!scanner) return Failed(SWS_ERROR_HANDLE);
        if (ms < scanwire::MinReceiveTimeOutMs || ms > scanwire::MaxReceiveTimeOutMs) {
            return Failed(SWS_ERROR_ARGUMENT, "receive time-out: must be 50..5000 ms");
        }
        scanner.Api().receiveTimeOut = ms;
        scanner->ReceiveTimeOutChanged();
        return SWS_OK;
    });
}

extern "C" SWS_API sws_status SWS_CALL sws_set_keyboard_layout(sws_scanner handle, const char* layout) {
    return GuardedStatus([&] {
        const Using scanner(handle);
        if (!scanner) return Failed(SWS_ERROR_HANDLE);
        if (layout == nullptr) return Failed(SWS_ERROR_ARGUMENT, "keyboard layout: NULL");
        if (!scanner->Commands().Protocol().IsKeyboard()) {
            return Failed(SWS_ERROR_NOT_KEYBOARD, "keyboard layout: the scanner is not in keyboard mode");
        }
        std::string why;
        auto found = scanwire::keyboard::FindKeyLayout(layout, why);
        if (!found) return Failed(SWS_ERROR_UNKNOWN_LAYOUT, why);
        scanner->SetKeyLayout(std::move(found));
        SCANWIRE_LOG_INFO("keyboard layout: %s from the next report on", layout);
        return SWS_OK;
    });
}
