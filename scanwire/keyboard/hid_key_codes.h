// A key's HID usage (Keyboard/Keypad page) as the Linux input layer's key
// code, which both xkb keymaps and PC scan codes follow.
#pragma once

#include <cstdint>
#include <optional>

namespace scanwire::keyboard {

// The evdev key code (KEY_A is 30) of the keys that may type a
// character, Caps Lock and the modifiers; empty for any other.
std::optional<std::uint16_t> EvdevKeyCode(std::uint8_t usage);

inline constexpr std::uint8_t KeyCapsLock = 0x39;

}  // namespace scanwire::keyboard
