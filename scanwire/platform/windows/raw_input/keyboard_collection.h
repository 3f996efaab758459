// What tells a keyboard among the HID interfaces, and which of the system's
// Raw Input devices is the same keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scanwire::platform::windows_os {

// A keyboard's top-level collection: Generic Desktop / Keyboard.
inline constexpr std::uint16_t KeyboardCollectionPage = 0x01;
inline constexpr std::uint16_t KeyboardCollectionUsage = 0x06;

// Whether the HID interface's top-level collection is Generic Desktop /
// Keyboard (usage 6); asked of a handle opened for neither reading nor
// writing, which Windows grants for the devices it keeps for itself.
bool IsKeyboardCollection(const std::wstring& devicePath);

// The device an interface path names, in lower case: the path without its
// prefix (\\?\ or \??\) and its interface class (the trailing "#{...}").
// The HID interface that lists a keyboard and the keyboard interface Raw
// Input names it by differ in those alone.
std::wstring DeviceOfInterfacePath(std::wstring_view path);

}  // namespace scanwire::platform::windows_os
