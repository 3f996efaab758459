// Virtual scanners that appear: a change notice on the user's marker
// folder, which tells of each marker made or renamed into it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"
#include "platform/platform.h"

namespace scanwire::platform::windows_os {

class ScannerArrivals {
public:
    // Watches the marker folder, created when missing; Event() is null when
    // it cannot be watched.
    ScannerArrivals();

    // Signalled when markers changed; then TakeArrived.
    HANDLE Event() const { return watching_ ? changes_.Event() : nullptr; }
    // The scanners whose markers appeared, by their input pipes' names, and
    // the watch started again. When some were lost, every present scanner
    // counts.
    std::vector<ListedInterface> TakeArrived();

private:
    bool Watch();

    std::string sid_;
    os::UniqueHandle folder_;
    alignas(DWORD) std::array<std::uint8_t, 4096> notices_{};
    bool watching_ = false;
    // Last: going, it cancels the watch before the folder and buffer go.
    os::OverlappedOperation changes_;
};

}  // namespace scanwire::platform::windows_os
