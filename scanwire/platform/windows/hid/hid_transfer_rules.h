// How the HID class driver's answers to a read or a write are to be taken,
// where they differ from a plain file's.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/windows/read_gone.h"

namespace scanwire::platform::windows_os {

// A failed read that means the interface has been removed. Besides the codes
// every backend takes as gone, a read on a handle still open to a removed
// device fails with the device's delete pending (STATUS_DELETE_PENDING, which
// Windows and Wine both report as ERROR_ACCESS_DENIED), or with it removed.
// The handle was opened for reading, so access itself is never what fails.
inline bool HidReadErrorMeansGone(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_DEVICE_REMOVED || ReadErrorMeansGone(error);
}

// How many bytes of a whole `reportSize`-byte report, ID byte first, went out
// when the driver says it wrote `driverCount`. For a numbered report (ID not
// 0) the class driver leaves the ID byte out of its count, so a whole report
// is reported one short; an unnumbered one is counted in full, its leading 0
// included. A driver that counts a numbered report's ID too is taken at its
// word.
inline std::size_t HidReportBytesWritten(std::uint8_t reportId, std::size_t reportSize, std::size_t driverCount) {
    if (reportId != 0 && reportSize > 0 && driverCount == reportSize - 1) return reportSize;
    return driverCount;
}

}  // namespace scanwire::platform::windows_os
