#include "core/lifecycle.h"

#include "core/discovery.h"
#include "core/workers.h"

namespace scanwire {

bool OpenScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid) {
    CloseScanner(lib);
    auto session = PrepareSession(interfaces, vid, pid);
    if (!session) return false;
    lib.session = std::move(session);
    if (!StartWorkerThreads(lib, *lib.session)) {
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
