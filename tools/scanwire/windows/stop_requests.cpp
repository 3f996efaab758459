// Ctrl-C and Ctrl-Break, and the console closing, through the console's
// control handler, which runs on a thread of the system's: it only signals.
#include <windows.h>

#include "stop_requests.h"

namespace scanwire::tool {

namespace {

// Made before the handler is installed, never closed: the handler's thread
// may still run as the process ends.
HANDLE stopAsked = nullptr;  // manual reset: a stop stays asked for
HANDLE woken = nullptr;      // auto reset: one wake-up per Wake
HANDLE stopped = nullptr;    // manual reset: the scanner is closed

// How long the system lets a handler hold the process once the console
// closes (about 5 s): the scanner is closed within it.
constexpr DWORD CloseGrace = 4000;

BOOL WINAPI OnControl(DWORD event) {
    ::SetEvent(stopAsked);
    // For the console closing, logging off or shutting down, the process
    // ends as soon as the handler returns: it waits for the close.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(stopped, CloseGrace);
    }
    return TRUE;
}

}  // namespace

StopRequests::StopRequests() {
    stopAsked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    woken = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A process started with Ctrl-C ignored (start /b) takes it again.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

StopRequests::~StopRequests() { ::SetEvent(stopped); }

bool StopRequests::Wait() {
    const HANDLE events[] = {stopAsked, woken};
    // A wait that fails stops too, rather than spin.
    return ::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1;
}

void StopRequests::Wake() { ::SetEvent(woken); }

}  // namespace scanwire::tool
