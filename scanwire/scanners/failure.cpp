#include "scanners/failure.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "os/thread_local.h"

namespace scanwire::scanners {

namespace {

// A fixed buffer: a thread-local std::string would need a destructor
// per thread, which emulated thread-locals on mingw run late.
SCANWIRE_THREAD_LOCAL std::array<char, 1200> lastFailure{};

}  // namespace

sws_status Failed(sws_status status, std::string_view detail) {
    if (detail.empty()) detail = StatusText(status);
    const std::size_t length = std::min(detail.size(), lastFailure.size() - 1);
    std::memcpy(lastFailure.data(), detail.data(), length);
    lastFailure[length] = '\0';
    return status;
}

const char* LastFailure() { return lastFailure.data(); }

const char* StatusText(sws_status status) {
    switch (status) {
    case SWS_OK:
        return "success";
    case SWS_ERROR_ARGUMENT:
        return "invalid argument";
    case SWS_ERROR_HANDLE:
        return "no such open scanner";
    case SWS_ERROR_NOT_FOUND:
        return "no such scanner attached";
    case SWS_ERROR_ACCESS:
        return "no access";
    case SWS_ERROR_NOT_A_SCANNER:
        return "not a scanner the library reads";
    case SWS_ERROR_NO_COMMAND_CHANNEL:
        return "no command channel";
    case SWS_ERROR_GONE:
        return "gone";
    case SWS_ERROR_TIMED_OUT:
        return "timed out";
    case SWS_ERROR_CLOSED:
        return "closed";
    case SWS_ERROR_IN_HANDLER:
        return "not allowed in a handler";
    case SWS_ERROR_RESOURCES:
        return "the system refused a resource";
    case SWS_ERROR_SYSTEM:
        return "the system could not list its interfaces";
    case SWS_ERROR_NOT_KEYBOARD:
        return "not a keyboard-mode scanner";
    case SWS_ERROR_UNKNOWN_LAYOUT:
        return "no such keyboard layout";
    }
    return "unknown status";
}

}  // namespace scanwire::scanners
