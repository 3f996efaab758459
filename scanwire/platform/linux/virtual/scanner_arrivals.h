// Virtual scanners that appear: inotify on the user's private scanner
// directory, which tells of each socket made or moved into it.
#pragma once

#include <string>
#include <vector>

#include "os/linux/unique_fd.h"

namespace scanwire::platform::linux_os {

class ScannerArrivals {
public:
    // Watches the effective user's directory; the descriptor is empty when
    // it is missing or not private (nothing of ours can appear there), or
    // the system refuses a watch.
    ScannerArrivals();

    int Descriptor() const { return inotify_.get(); }
    // Takes every notice waiting, without blocking; the path texts of the
    // entries that appeared. When some were lost, every present scanner
    // counts as come.
    std::vector<std::string> TakeArrived();

private:
    os::UniqueFd inotify_;
    std::string directory_;
};

}  // namespace scanwire::platform::linux_os
