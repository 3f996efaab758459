// The HID devices Wine presents in every booted prefix: a mouse
// (vid_845e&pid_0001) and a keyboard (vid_845e&pid_0002).
#pragma once

#include <optional>

#include "platform/platform.h"
#include "wire/device_ids.h"

namespace scanwire::platform::windows_os {

inline constexpr int WineVendor = 0x845e;
inline constexpr int WineMouse = 0x0001;
inline constexpr int WineKeyboard = 0x0002;

// Its index in the system's list; empty when it is not present.
inline std::optional<int> IndexOfWineDevice(const InterfaceList& interfaces, int product) {
    for (int index = 0; const auto path = interfaces.PathAt(index); ++index) {
        if (wire::PathMatchesIds(*path, WineVendor, product)) return index;
    }
    return std::nullopt;
}

}  // namespace scanwire::platform::windows_os
