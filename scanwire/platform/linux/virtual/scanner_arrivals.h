// Virtual scanners that appear: inotify on the user's private scanner
// directory, which tells of each socket made or moved into it. When the
// directory itself goes (removed, or moved away), its parent is watched for
// the name until a private directory of that name is back, and the watch is
// moved onto it.
#pragma once

#include <string>
#include <vector>

#include "os/linux/unique_fd.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

class ScannerArrivals {
public:
    // Watches the effective user's directory; the descriptor is empty when
    // it is missing or not private (nothing of ours can appear there), or
    // the system refuses a watch.
    ScannerArrivals();

    int Descriptor() const { return inotify_.get(); }
    // Takes every notice waiting, without blocking; the entries that
    // appeared, as the interface list lists them. When some were lost, or
    // the directory came back, every present scanner counts as come.
    std::vector<ListedInterface> TakeArrived();

private:
    // True once the directory, private, is watched.
    bool WatchDirectory();
    // The directory went: the parent is watched for its return, which may
    // already have come. True when it has.
    bool AwaitDirectory();

    os::UniqueFd inotify_;
    std::string directory_;
    std::string parent_;
    std::string name_;  // the directory's name in its parent
    int directoryWatch_ = -1;
    int parentWatch_ = -1;
};

}  // namespace scanwire::platform::linux_os
