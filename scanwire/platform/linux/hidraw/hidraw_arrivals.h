// hidraw nodes that appear, as the kernel tells them on its uevent socket:
// the kernel sends them itself, so they come with or without udevd.
#pragma once

#include <linux/filter.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/unique_fd.h"
#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// The node name (hidrawN) a kernel uevent adds; empty for any other event.
std::optional<std::string> AddedHidrawNode(std::span<const char> message);

// A socket filter that keeps in the kernel every uevent that cannot add a
// hidraw node, so that others wake nobody; what it lets through is still
// judged by AddedHidrawNode and the sender's check.
std::vector<sock_filter> HidrawAddFilter();

class HidrawArrivals {
public:
    // Listens to the kernel's uevents; the descriptor is empty when the
    // system refuses (a container without them, say).
    HidrawArrivals();

    int Descriptor() const { return socket_.get(); }
    // Takes every uevent waiting, without blocking; the hidraw nodes they
    // add, as the interface list lists them. When some were lost to a full
    // buffer, every present node counts as come.
    std::vector<ListedInterface> TakeArrived();

private:
    os::UniqueFd socket_;
};

}  // namespace scanwire::platform::linux_os
