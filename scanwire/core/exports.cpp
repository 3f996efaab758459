// The seven exports: the only code that reaches the process-wide state.
// Each hands it to the library's own functions and lets no exception out.
#include <exception>
#include <memory>
#include <new>

#include "core/library_state.h"
#include "core/lifecycle.h"
#include "core/worker_thread.h"
#include "diagnostics/log.h"
#include "scanwire/scanwire.h"

namespace scanwire {

namespace {

// Storage that is constructed once and never destroyed.
template <class T>
class NeverDestroyed {
public:
    NeverDestroyed() { std::construct_at(reinterpret_cast<T*>(storage_)); }
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

LibraryState& Library() {
    static NeverDestroyed<LibraryState> state;
    return state.get();
}

// No memory or no thread somewhere on the way: a host learns only `failure`.
template <class Result, class Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (const std::exception&) {
        SCANWIRE_LOG_EXCEPTION("a thread or memory was refused");
        return failure;
    }
}

}  // namespace

}  // namespace scanwire

using scanwire::Guarded;
using scanwire::Library;

extern "C" bool SCANWIRE_CALL OpenDevice(int vid, int pid) {
    // From the callback it would wait for its own thread to end.
    if (scanwire::OnLibraryThread()) return false;
    auto& lib = Library();
    return Guarded(false, [&] {
        const auto interfaces = scanwire::platform::InterfaceList::Take();
        if (!interfaces) {
            // The device open before goes all the same.
            SCANWIRE_LOG_ERROR("open: the HID interfaces could not be listed (out of memory)");
            scanwire::CloseDefaultScanner(lib);
            return false;
        }
        return scanwire::OpenDefaultScanner(lib, *interfaces, vid, pid);
    });
}

extern "C" bool SCANWIRE_CALL CloseDevice(void) {
    if (scanwire::OnLibraryThread()) return false;
    return Guarded(false, [] {
        scanwire::CloseDefaultScanner(Library());
        return true;
    });
}

extern "C" int SCANWIRE_CALL SetCallback(ReceiveCallback fn) {
    scanwire::SetMessageCallback(Library(), fn);
    return 0;
}

extern "C" bool SCANWIRE_CALL SetReceiveTimeOut(int ms) { return scanwire::SetMessageTimeOut(Library(), ms); }

extern "C" bool SCANWIRE_CALL WriteUsb(const void* data, unsigned long len) {
    return Guarded(false, [&] { return scanwire::WriteCommand(Library(), data, len); });
}

extern "C" bool SCANWIRE_CALL GetDeviceSn(char* sn, int* snLen) {
    return Guarded(false, [&] { return scanwire::ReadSerialNumber(Library(), sn, snLen); });
}

extern "C" bool SCANWIRE_CALL ConnectStaus(void) {
    return Guarded(false, [] { return scanwire::ScannerAnswers(Library()); });
}
