#include "scanners/open_scanners.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/discovery.h"
#include "core/worker_thread.h"
#include "diagnostics/log.h"
#include "os/thread_local.h"
#include "platform/interface_details.h"
#include "scanners/failure.h"
#include "wire/device_ids.h"

namespace scanwire::scanners {

namespace {

// The scanner whose handler runs on this thread, if any.
SCANWIRE_THREAD_LOCAL const OpenScanner* handlerRunningFor = nullptr;

std::uint64_t Nanoseconds(platform::SteadyTime time) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

// Why no scanner with these IDs opened, from what the list shows of them.
sws_status OpenFailure(const platform::InterfaceList& interfaces, int vid, int pid, const char* detail) {
    bool listed = false;
    bool refusedToUser = false;
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto path = interfaces.PathAt(index);
        if (!path || !wire::PathMatchesIds(*path, vid, pid)) continue;
        listed = true;
        if (interfaces.KindAt(index) == platform::InterfaceKind::Hid &&
            !platform::DescribeHidInterface(*path).mayOpen) {
            refusedToUser = true;
        }
    }
    if (!listed) return Failed(SWS_ERROR_NOT_FOUND, detail);
    if (refusedToUser) return Failed(SWS_ERROR_ACCESS, detail);
    if (std::strstr(detail, "refused") != nullptr && std::strstr(detail, "system") != nullptr) {
        return Failed(SWS_ERROR_RESOURCES, detail);
    }
    return Failed(SWS_ERROR_NOT_A_SCANNER, detail);
}

}  // namespace

bool OpenScanner::HandlerRunningHere() const { return handlerRunningFor == this; }

void OpenScanner::Deliver(const sws_event& event) {
    // The very first event may come before the open has returned the
    // handle: the handler may close it, so it waits for the handle.
    while (!published.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closed.load(std::memory_order_acquire)) return;
    handlerRunningFor = this;
    handler_(context_, &event);
    handlerRunningFor = nullptr;
}

void OpenScanner::Scan(const DeliveredScan& scan) {
    sws_event event{};
    event.kind = SWS_EVENT_SCAN;
    event.scanner = handle_;
    event.data = scan.data.data();
    event.length = static_cast<int>(scan.data.size());
    event.complete = scan.status == SCANWIRE_MESSAGE_COMPLETE ? 1 : 0;
    scan.symbology.copy(event.symbology, 3);
    event.first_report_ns = Nanoseconds(scan.firstReport);
    Deliver(event);
}

void OpenScanner::PresenceChanged(Presence presence) {
    sws_event event{};
    event.kind = presence == Presence::Gone ? SWS_EVENT_GONE : SWS_EVENT_BACK;
    event.scanner = handle_;
    Deliver(event);
}

sws_status OpenScanners::Open(const platform::InterfaceList& interfaces, int vid, int pid, sws_event_handler handler,
                              void* context, sws_scanner* opened) {
    const sws_scanner handle = nextHandle_.fetch_add(1);
    auto scanner = std::make_shared<OpenScanner>(handle, handler, context);
    {
        const diagnostics::ErrorCapture capture;
        scanner->scanner = Scanner::Open(interfaces, vid, pid, scanner->receiveTimeOut, scanner.get());
        if (!scanner->scanner) return OpenFailure(interfaces, vid, pid, capture.Text());
    }
    scanner->leases.Publish(scanner->scanner.get());
    try {
        const std::lock_guard lock(mutex_);
        open_.emplace(handle, scanner);
    } catch (const std::exception&) {
        // Its dispatcher may be waiting for the handle: let it go on, unheard.
        scanner->closed.store(true, std::memory_order_release);
        scanner->published.store(true, std::memory_order_release);
        FinishClose(*scanner);
        return Failed(SWS_ERROR_RESOURCES, "open: no memory for the handle");
    }
    *opened = handle;
    scanner->published.store(true, std::memory_order_release);
    return SWS_OK;
}

std::shared_ptr<OpenScanner> OpenScanners::Find(sws_scanner handle) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(handle);
    return found == open_.end() ? nullptr : found->second;
}

void FinishClose(OpenScanner& scanner) {
    // As the exports' close: nothing goes until the workers have ended and
    // no call still uses it.
    scanner.scanner->Stop();
    scanner.leases.Withdraw();
    scanner.scanner->ReportDrops();
    scanner.scanner.reset();
}

sws_status OpenScanners::Close(sws_scanner handle) {
    std::shared_ptr<OpenScanner> scanner;
    {
        const std::lock_guard lock(mutex_);
        const auto found = open_.find(handle);
        if (found == open_.end()) return Failed(SWS_ERROR_HANDLE);
        // Closing another scanner from a handler would wait for that one's
        // dispatcher, which may be waiting for this one's.
        if (OnLibraryThread() && !found->second->HandlerRunningHere()) {
            return Failed(SWS_ERROR_IN_HANDLER, "a handler may close its own scanner only");
        }
        scanner = found->second;
        open_.erase(found);
    }
    scanner->closed.store(true, std::memory_order_release);
    if (!scanner->HandlerRunningHere()) {
        FinishClose(*scanner);
        return SWS_OK;
    }
    // From its own handler: the dispatcher cannot join itself, so another
    // thread finishes the close once the handler has returned.
    try {
        std::thread([scanner] { FinishClose(*scanner); }).detach();
    } catch (const std::exception&) {
        scanner->closed.store(false, std::memory_order_release);
        const std::lock_guard lock(mutex_);
        open_.emplace(handle, scanner);
        return Failed(SWS_ERROR_RESOURCES, "close: the system refused the thread that finishes it");
    }
    return SWS_OK;
}

OpenScanners& TheOpenScanners() {
    static OpenScanners& scanners = *new OpenScanners;
    return scanners;
}

}  // namespace scanwire::scanners
