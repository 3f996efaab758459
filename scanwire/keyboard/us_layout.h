// The US keyboard layout, which scanners ship with: the character each key
// (HID usage page 7) types with and without Shift, and back, the key and
// Shift that type an ASCII character.
#pragma once

#include <cstdint>
#include <optional>

namespace scanwire::keyboard {

// Keyboard/keypad usages the typing needs by name.
inline constexpr std::uint8_t KeyA = 0x04;
inline constexpr std::uint8_t KeyEnter = 0x28;
inline constexpr std::uint8_t KeyErrorRollOver = 0x01;  // "too many keys down": the report says nothing
inline constexpr std::uint8_t KeypadEnter = 0x58;
inline constexpr std::uint8_t Keypad1 = 0x59;  // 1..9 follow; 0 comes last
inline constexpr std::uint8_t Keypad0 = 0x62;

// Modifier bits, as the keyboard report's first byte holds them.
inline constexpr std::uint8_t LeftCtrl = 0x01;
inline constexpr std::uint8_t LeftShift = 0x02;
inline constexpr std::uint8_t LeftAlt = 0x04;
inline constexpr std::uint8_t RightCtrl = 0x10;
inline constexpr std::uint8_t RightShift = 0x20;
inline constexpr std::uint8_t RightAlt = 0x40;
inline constexpr std::uint8_t AnyCtrl = LeftCtrl | RightCtrl;
inline constexpr std::uint8_t AnyShift = LeftShift | RightShift;
inline constexpr std::uint8_t AnyAlt = LeftAlt | RightAlt;

// The character the key types on a US keyboard, Shift held or not
// (keypad keys as with Num Lock on); empty for a key that types none.
std::optional<char> UsCharacter(std::uint8_t usage, bool shift);

// The digit of a keypad digit key, or empty.
std::optional<int> KeypadDigit(std::uint8_t usage);

struct KeyStroke {
    std::uint8_t usage = 0;
    bool shift = false;
};
// The key that types a printable ASCII character, tab or space on a US
// keyboard (the main block's, not the keypad's); empty for any other.
std::optional<KeyStroke> UsKeyFor(char character);

}  // namespace scanwire::keyboard
