// hidraw nodes that appear, as the kernel tells them on its uevent socket:
// the kernel sends them itself, so they come with or without udevd.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/unique_fd.h"

namespace scanwire::platform::linux_os {

// The node name (hidrawN) a kernel uevent adds; empty for any other event.
std::optional<std::string> AddedHidrawNode(std::span<const char> message);

class HidrawArrivals {
public:
    // Listens to the kernel's uevents; the descriptor is empty when the
    // system refuses (a container without them, say).
    HidrawArrivals();

    int Descriptor() const { return socket_.get(); }
    // Takes every uevent waiting, without blocking; the path texts of the
    // hidraw nodes they add. When some were lost to a full buffer, every
    // present node counts as come.
    std::vector<std::string> TakeArrived();

private:
    os::UniqueFd socket_;
};

}  // namespace scanwire::platform::linux_os
