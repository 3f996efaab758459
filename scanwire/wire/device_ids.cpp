#include "wire/device_ids.h"

#include <cstdio>

namespace scanwire::wire {

namespace {

bool IdInRange(int id) { return id >= 0 && id <= 0xFFFF; }

}  // namespace

DeviceIdText FormatDeviceIds(unsigned vid, unsigned pid, IdCase letters) {
    DeviceIdText text{};
    const char* format = letters == IdCase::Upper ? "VID_%04X&PID_%04X" : "vid_%04x&pid_%04x";
    std::snprintf(text.data(), text.size(), format, vid & 0xFFFFu, pid & 0xFFFFu);
    return text;
}

bool PathMatchesIds(std::string_view path, int vid, int pid) {
    if (!IdInRange(vid) || !IdInRange(pid)) return false;
    for (const IdCase letters : {IdCase::Upper, IdCase::Lower}) {
        const auto ids = FormatDeviceIds(static_cast<unsigned>(vid), static_cast<unsigned>(pid), letters);
        if (path.find(ids.data()) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace scanwire::wire
