#include "wire/device_ids.h"

#include <cstdio>

namespace scanwire::wire {

DeviceIdText FormatDeviceIds(unsigned vid, unsigned pid, IdCase letters) {
    DeviceIdText text{};
    const char* format = letters == IdCase::Upper ? "VID_%04X&PID_%04X" : "vid_%04x&pid_%04x";
    std::snprintf(text.data(), text.size(), format, vid & 0xFFFFu, pid & 0xFFFFu);
    return text;
}

bool IdsInRange(int vid, int pid) { return vid >= 0 && vid <= 0xFFFF && pid >= 0 && pid <= 0xFFFF; }

bool PathMatchesIds(std::string_view path, int vid, int pid) {
    if (!IdsInRange(vid, pid)) return false;
    for (const IdCase letters : {IdCase::Upper, IdCase::Lower}) {
        const auto ids = FormatDeviceIds(static_cast<unsigned>(vid), static_cast<unsigned>(pid), letters);
        if (path.find(ids.data()) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace scanwire::wire
