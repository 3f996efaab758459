#include "core/lifecycle.h"

#include "core/discovery.h"
#include "core/workers.h"
#include "diagnostics/log.h"

namespace scanwire {

bool OpenScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid) {
    CloseScanner(lib);
    auto session = PrepareSession(interfaces, vid, pid);
    if (!session) return false;
    lib.session = std::move(session);
    if (!StartWorkerThreads(lib, *lib.session)) {
        SCANWIRE_LOG_ERROR("open: the worker threads did not start (an event refused, or a thread not running within %lld ms)",
                           static_cast<long long>(ThreadStartLimit.count()));
        CloseScanner(lib);
        return false;
    }
    return true;
}

void CloseScanner(LibraryState& lib) {
    if (!lib.session) return;
    // Nothing is released until all three workers have ended.
    StopWorkerThreads(*lib.session);
    lib.session.reset();
    SCANWIRE_LOG_INFO("close: the device is closed");
}

void SetMessageCallback(LibraryState& lib, ReceiveCallback callback) {
    // With no device open there is nothing to deliver: the next open
    // forgets any callback anyway.
    if (lib.session) lib.session->RegisteredCallback = callback;
}

bool SetMessageTimeOut(LibraryState& lib, int ms) {
    if (ms < MinReceiveTimeOutMs || ms > MaxReceiveTimeOutMs) return false;
    lib.ReceiveTimeOut = ms;
    // At once: a watchdog waiting for a deadline works it out again.
    if (lib.session && lib.session->WatchdogWake) lib.session->WatchdogWake->Set();
    return true;
}

}  // namespace scanwire
