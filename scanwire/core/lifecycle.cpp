#include "core/lifecycle.h"

#include "core/session_lease.h"
#include "diagnostics/log.h"

namespace scanwire {

namespace {

// With `lib.lifecycle` held.
void StopAndRelease(LibraryState& lib) {
    if (!lib.scanner) return;
    // Nothing is released until all three workers have ended and no call
    // still uses the scanner.
    lib.scanner->Stop();
    lib.leases.Withdraw();
    lib.scanner->ReportDrops();
    lib.scanner.reset();
    SCANWIRE_LOG_INFO("close: the device is closed");
}

}  // namespace

bool OpenDefaultScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid) {
    std::lock_guard lifecycle(lib.lifecycle);
    StopAndRelease(lib);
    lib.scanner = Scanner::Open(interfaces, vid, pid, lib.ReceiveTimeOut);
    if (!lib.scanner) return false;
    lib.leases.Publish(lib.scanner.get());
    return true;
}

void CloseDefaultScanner(LibraryState& lib) {
    std::lock_guard lifecycle(lib.lifecycle);
    StopAndRelease(lib);
}

void SetMessageCallback(LibraryState& lib, ReceiveCallback callback) {
    // With no device open there is nothing to deliver: the next open
    // forgets any callback anyway.
    const SessionLease scanner(lib.leases);
    if (scanner) scanner->SetCallback(callback);
}

bool SetMessageTimeOut(LibraryState& lib, int ms) {
    if (ms < MinReceiveTimeOutMs || ms > MaxReceiveTimeOutMs) return false;
    lib.ReceiveTimeOut = ms;
    // At once: a watchdog waiting for a deadline works it out again.
    const SessionLease scanner(lib.leases);
    if (scanner) scanner->ReceiveTimeOutChanged();
    return true;
}

bool WriteCommand(LibraryState& lib, const void* data, unsigned long len) {
    const SessionLease scanner(lib.leases);
    return scanner && scanner->Commands().Write(data, len);
}

bool ReadSerialNumber(LibraryState& lib, char* sn, int* snLen) {
    // Nothing to write into: fail without touching either.
    if (sn == nullptr || snLen == nullptr) return false;
    *snLen = 0;
    const SessionLease scanner(lib.leases);
    return scanner && scanner->Commands().AskSerialNumber(sn, snLen);
}

bool ScannerAnswers(LibraryState& lib) {
    const SessionLease scanner(lib.leases);
    return scanner && scanner->Commands().Answers();
}

}  // namespace scanwire
