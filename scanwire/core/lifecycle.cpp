#include "core/lifecycle.h"

#include "core/discovery.h"
#include "core/session_lease.h"
#include "core/workers.h"
#include "diagnostics/log.h"

namespace scanwire {

namespace {

// Calls waiting in the session (for a report to go out, for the serial
// number) see Closing once woken, and return false.
void WakeWaitingCalls(DeviceSession& session) {
    session.Closing.store(true);
    {
        // Taken so that a caller about to wait for the last request's readers
        // either sees Closing or is waiting when told.
        const std::lock_guard callers(session.SnCallers.mutex);
    }
    session.SnCallers.allRead.notify_all();
    if (session.SnAnswerEvent) session.SnAnswerEvent->Set();
    if (session.WriteEvent) session.WriteEvent->Set();
}

// With `lib.lifecycle` held.
void CloseSession(LibraryState& lib) {
    if (!lib.session) return;
    auto& session = *lib.session;
    WakeWaitingCalls(session);
    // Nothing is released until all three workers have ended and no call
    // still uses the session.
    StopWorkerThreads(session);
    lib.leases.Withdraw();
    session.ring.ReportDrops();
    lib.session.reset();
    SCANWIRE_LOG_INFO("close: the device is closed");
}

}  // namespace

bool OpenScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid) {
    std::lock_guard lifecycle(lib.lifecycle);
    CloseSession(lib);
    try {
        auto session = PrepareSession(interfaces, vid, pid);
        if (!session) return false;
        lib.session = std::move(session);
        if (!StartWorkerThreads(lib, *lib.session)) {
            SCANWIRE_LOG_ERROR("open: the worker threads did not start (an event refused, or a thread not running within %lld ms)",
                               static_cast<long long>(ThreadStartLimit.count()));
            CloseSession(lib);
            return false;
        }
    } catch (...) {
        // Whatever the failed attempt took goes before another call may open.
        CloseSession(lib);
        throw;
    }
    lib.leases.Publish(lib.session.get());
    return true;
}

void CloseScanner(LibraryState& lib) {
    std::lock_guard lifecycle(lib.lifecycle);
    CloseSession(lib);
}

void SetMessageCallback(LibraryState& lib, ReceiveCallback callback) {
    // With no device open there is nothing to deliver: the next open
    // forgets any callback anyway.
    const SessionLease session(lib.leases);
    if (session) session->RegisteredCallback = callback;
}

bool SetMessageTimeOut(LibraryState& lib, int ms) {
    if (ms < MinReceiveTimeOutMs || ms > MaxReceiveTimeOutMs) return false;
    lib.ReceiveTimeOut = ms;
    // At once: a watchdog waiting for a deadline works it out again.
    const SessionLease session(lib.leases);
    if (session && session->WatchdogWake) session->WatchdogWake->Set();
    return true;
}

}  // namespace scanwire
