#include "keystrokes/scan_code_usage.h"

#include <array>

namespace scanwire::keystrokes {

namespace {

constexpr std::uint16_t VirtualKeyPause = 0x13;
constexpr std::uint16_t VirtualKeyNone = 0xFF;
constexpr std::uint8_t UsagePause = 0x48;

// Set 1 without a prefix, by make code; 0 where no key sits.
constexpr std::array<std::uint8_t, 0x80> PlainUsages = [] {
    std::array<std::uint8_t, 0x80> usages{};
    auto row = [&](std::uint8_t first, std::initializer_list<std::uint8_t> keys) {
        for (const std::uint8_t key : keys) usages[first++] = key;
    };
    // Esc, 1..0, - =, Backspace, Tab
    row(0x01, {0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B});
    // Q..P, [ ], Enter, left Ctrl
    row(0x10, {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0});
    // A..L, ; ' `, left Shift, backslash
    row(0x1E, {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31});
    // Z..M, , . /, right Shift, keypad *, left Alt, Space, Caps Lock
    row(0x2C, {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39});
    // F1..F10, Num Lock, Scroll Lock
    row(0x3B, {0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47});
    // keypad 7 8 9 - 4 5 6 + 1 2 3 0 .
    row(0x47, {0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59, 0x5A, 0x5B, 0x62, 0x63});
    // Alt+Print Screen (SysRq); the key left of Z on ISO boards, F11, F12, keypad =
    row(0x54, {0x46});
    row(0x56, {0x64, 0x44, 0x45, 0x67});
    // F13..F23, F24
    row(0x64, {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72});
    row(0x76, {0x73});
    // Japanese and Brazilian keys: Katakana/Hiragana, Ro, Henkan, Muhenkan, Yen, keypad comma
    row(0x70, {0x88});
    row(0x73, {0x87});
    row(0x79, {0x8A});
    row(0x7B, {0x8B});
    row(0x7D, {0x89});
    row(0x7E, {0x85});
    return usages;
}();

std::uint8_t UsageOfE0(std::uint16_t makeCode) {
    switch (makeCode) {
    case 0x1C:
        return 0x58;  // keypad Enter
    case 0x1D:
        return 0xE4;  // right Ctrl
    case 0x35:
        return 0x54;  // keypad /
    case 0x37:
        return 0x46;  // Print Screen
    case 0x38:
        return 0xE6;  // right Alt (AltGr)
    case 0x45:
        return 0x53;  // Num Lock, as some systems tell it
    case 0x46:
        return UsagePause;  // Ctrl+Break
    case 0x47:
        return 0x4A;  // Home
    case 0x48:
        return 0x52;  // Up
    case 0x49:
        return 0x4B;  // Page Up
    case 0x4B:
        return 0x50;  // Left
    case 0x4D:
        return 0x4F;  // Right
    case 0x4F:
        return 0x4D;  // End
    case 0x50:
        return 0x51;  // Down
    case 0x51:
        return 0x4E;  // Page Down
    case 0x52:
        return 0x49;  // Insert
    case 0x53:
        return 0x4C;  // Delete
    case 0x5B:
        return 0xE3;  // left GUI (Windows key)
    case 0x5C:
        return 0xE7;  // right GUI
    case 0x5D:
        return 0x65;  // Application (menu)
    case 0x5E:
        return 0x66;  // Power
    default:
        return 0;  // 0x2A and 0x36 are the fake Shifts the system sends around E0 keys
    }
}

}  // namespace

std::uint8_t UsageOfScanCode(const ScanCode& code) {
    // Pause is E1 1D 45: its virtual key tells it; the 45 after it is no key.
    if (code.virtualKey == VirtualKeyPause || (code.e1 && code.makeCode == 0x1D)) return UsagePause;
    if (code.e1) return 0;
    if (code.e0) return UsageOfE0(code.makeCode);
    if (code.makeCode == 0x45 && code.virtualKey == VirtualKeyNone) return 0;
    return code.makeCode < PlainUsages.size() ? PlainUsages[code.makeCode] : std::uint8_t{0};
}

}  // namespace scanwire::keystrokes
