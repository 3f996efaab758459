// Which failed reads mean that the device has gone rather than a failure
// that may pass: the HID class driver's answers for a removed device, a
// scanner's pipe closed, or an abort of a read we never cancelled (our own
// cancels end inside the overlapped operation and never reach a read).
#pragma once

#include <windows.h>

namespace scanwire::platform::windows_os {

inline bool ReadErrorMeansGone(DWORD error) {
    switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED:
        return true;
    default:
        return false;
    }
}

}  // namespace scanwire::platform::windows_os
