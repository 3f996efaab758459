/*
 * Writes a vendor and product ID pair as path text and finds such pairs in paths. PathMatchesIds
 * formats the wanted pair and searches for it whole, while IdsInPath looks for each key on its
 * own, so there the two IDs need not stand side by side.
 */
#include "wire/device_ids.h"

#include <cstdio>

#include "wire/hex.h"

namespace scanwire::wire {

DeviceIdText FormatDeviceIds(unsigned vid, unsigned pid, IdCase letters) {
    DeviceIdText text{};
    const char* format = letters == IdCase::Upper ? "VID_%04X&PID_%04X" : "vid_%04x&pid_%04x";
    // The masks hold each ID to four digits, so 17 characters and the terminating zero fill the
    // 18-byte text exactly.
    std::snprintf(text.data(), text.size(), format, vid & 0xFFFFu, pid & 0xFFFFu);
    return text;
}

bool IdsInRange(int vid, int pid) { return vid >= 0 && vid <= 0xFFFF && pid >= 0 && pid <= 0xFFFF; }

bool PathMatchesIds(std::string_view path, int vid, int pid) {
    // Without this test the masks in FormatDeviceIds would let 0x15C01 match a path carrying 5c01,
    // and -1 one carrying ffff.
    if (!IdsInRange(vid, pid)) return false;
    for (const IdCase letters : {IdCase::Upper, IdCase::Lower}) {
        const auto ids = FormatDeviceIds(static_cast<unsigned>(vid), static_cast<unsigned>(pid), letters);
        if (path.find(ids.data()) != std::string_view::npos) return true;
    }
    return false;
}

namespace {

// The four digits after the first `lower` key, or else after the first
// `upper` one.
std::optional<int> IdAfter(std::string_view path, std::string_view lower, std::string_view upper) {
    for (const auto key : {lower, upper}) {
        const auto at = path.find(key);
        if (at == std::string_view::npos || at + key.size() + 4 > path.size()) continue;
        if (const auto id = HexDigitsValue(path.substr(at + key.size(), 4))) return static_cast<int>(*id);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeviceIds> IdsInPath(std::string_view path) {
    const auto vid = IdAfter(path, "vid_", "VID_");
    const auto pid = IdAfter(path, "pid_", "PID_");
    if (!vid || !pid) return std::nullopt;
    return DeviceIds{*vid, *pid};
}

}  // namespace scanwire::wire
