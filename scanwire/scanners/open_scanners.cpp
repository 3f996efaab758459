#include "scanners/open_scanners.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/discovery.h"
#include "core/worker_thread.h"
#include "diagnostics/log.h"
#include "os/thread_local.h"
#include "scanners/failure.h"

namespace scanwire::scanners {

namespace {

// The scanner whose handler runs on this thread, if any.
SCANWIRE_THREAD_LOCAL const ApiScanner* handlerRunningFor = nullptr;

std::uint64_t Nanoseconds(platform::SteadyTime time) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

// The status of the reason the open gave. A scanner busy or reporting
// what the library cannot take is not one this host can use; one gone
// while being opened is no longer attached.
sws_status StatusOf(platform::OpenFault fault) {
    switch (fault) {
    case platform::OpenFault::NotFound:
    case platform::OpenFault::Gone:
        return SWS_ERROR_NOT_FOUND;
    case platform::OpenFault::NoAccess:
        return SWS_ERROR_ACCESS;
    case platform::OpenFault::SystemRefused:
        return SWS_ERROR_RESOURCES;
    case platform::OpenFault::Busy:
    case platform::OpenFault::ReportsTooLong:
    case platform::OpenFault::NotAScanner:
        break;
    }
    return SWS_ERROR_NOT_A_SCANNER;
}

}  // namespace

bool ApiScanner::HandlerRunningHere() const { return handlerRunningFor == this; }

void ApiScanner::Deliver(const sws_event& event) {
    // The very first event may come before the open has returned the
    // handle: the handler may close it, so it waits for the handle.
    while (!published.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closed.load(std::memory_order_acquire)) return;
    handlerRunningFor = this;
    handler_(context_, &event);
    handlerRunningFor = nullptr;
}

void ApiScanner::Scan(const DeliveredScan& scan) {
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

void ApiScanner::PresenceChanged(Presence presence) {
    sws_event event{};
    event.kind = presence == Presence::Gone ? SWS_EVENT_GONE : SWS_EVENT_BACK;
    event.scanner = handle_;
    Deliver(event);
}

sws_status OpenScanners::Open(const platform::InterfaceList& interfaces, int vid, int pid, sws_event_handler handler,
                              void* context, sws_scanner* opened) {
    const sws_scanner handle = nextHandle_.fetch_add(1);
    auto scanner = std::make_shared<ApiScanner>(handle, handler, context);
    {
        // The host reads what the log would have said, every line of it.
        const diagnostics::ErrorCapture capture;
        platform::OpenFailure why;
        scanner->scanner = Scanner::Open(interfaces, vid, pid, scanner->receiveTimeOut, scanner.get(), &why);
        if (!scanner->scanner) return Failed(StatusOf(why.fault), capture.Empty() ? why.detail : capture.Text());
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

std::shared_ptr<ApiScanner> OpenScanners::Find(sws_scanner handle) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(handle);
    return found == open_.end() ? nullptr : found->second;
}

void FinishClose(ApiScanner& scanner) {
    // As the exports' close: nothing goes until the workers have ended and
    // no call still uses it.
    scanner.scanner->Stop();
    scanner.leases.Withdraw();
    scanner.scanner->ReportDrops();
    scanner.scanner.reset();
}

sws_status OpenScanners::Close(sws_scanner handle) {
    std::shared_ptr<ApiScanner> scanner;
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
