// The vendor and product IDs as interface path texts carry them:
// vid_xxxx&pid_xxxx (Linux, virtual scanners) or VID_XXXX&PID_XXXX.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace scanwire::wire {

// Room for "vid_xxxx&pid_xxxx" and its terminating zero.
using DeviceIdText = std::array<char, 18>;

enum class IdCase { Lower, Upper };

// IDs are taken modulo 0x10000, so the text is always four digits each.
DeviceIdText FormatDeviceIds(unsigned vid, unsigned pid, IdCase letters = IdCase::Lower);

// True when both IDs lie in 0..65535.
bool IdsInRange(int vid, int pid);

// True when the path text carries the IDs (0..65535) in either form,
// compared exactly: mixed case does not match.
bool PathMatchesIds(std::string_view path, int vid, int pid);

struct DeviceIds {
    int vid = 0;
    int pid = 0;
    bool operator==(const DeviceIds&) const = default;
};

// The IDs a path text carries after vid_ and pid_ (or VID_ and PID_): four
// hex digits each, of either case. Nothing when it carries none.
std::optional<DeviceIds> IdsInPath(std::string_view path);

}  // namespace scanwire::wire
