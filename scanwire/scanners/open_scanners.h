// The scanners open through the scanner API, by handle: each with its own
// receive time-out, its own leases and the host's handler as its event
// sink. Calls find a scanner by handle under a short lock, then reach it
// through a lease, as the exports reach the default scanner.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/delivery.h"
#include "core/limits.h"
#include "core/scanner.h"
#include "core/session_lease.h"
#include "platform/platform.h"
#include "scanwire/scanwire_scanners.h"

namespace scanwire::scanners {

class ApiScanner final : public EventSink {
public:
    ApiScanner(sws_scanner handle, sws_event_handler handler, void* context)
        : handle_(handle), handler_(handler), context_(context) {}

    sws_scanner Handle() const { return handle_; }
    // True on this scanner's dispatcher thread while its handler runs.
    bool HandlerRunningHere() const;

    void Scan(const DeliveredScan& scan) override;
    void PresenceChanged(Presence presence) override;

    std::atomic<int> receiveTimeOut{DefaultReceiveTimeOutMs};
    SessionLeases leases;
    // Set once, before the handle is published; reset by the close.
    std::unique_ptr<Scanner> scanner;
    // Raised once the handle is findable: the handler may then close it.
    std::atomic<bool> published{false};
    // Raised by the close before anything stops: no event reaches the
    // handler after it, though one already in the handler runs on.
    std::atomic<bool> closed{false};

private:
    void Deliver(const sws_event& event);

    const sws_scanner handle_;
    const sws_event_handler handler_;
    void* const context_;
};

class OpenScanners {
public:
    // Opens the scanner with these IDs among `interfaces` and starts
    // delivery to the handler. On failure, says why (see Failed).
    sws_status Open(const platform::InterfaceList& interfaces, int vid, int pid, sws_event_handler handler,
                    void* context, sws_scanner* opened);
    // The open scanner of that handle, or null.
    std::shared_ptr<ApiScanner> Find(sws_scanner handle);
    sws_status Close(sws_scanner handle);

private:
    std::mutex mutex_;
    std::unordered_map<sws_scanner, std::shared_ptr<ApiScanner>> open_;  // under mutex_
    std::atomic<sws_scanner> nextHandle_{1};
};

// The process's one set, never destroyed: a reaper may still be closing one
// while the process exits.
OpenScanners& TheOpenScanners();

// Stops it, waits for the calls in it, and releases it.
void FinishClose(ApiScanner& scanner);

}  // namespace scanwire::scanners
