#include "keyboard/hid_key_codes.h"

#include <array>

namespace scanwire::keyboard {

namespace {

// Usages 0x00..0x67, as the kernel's HID input driver maps them: letters,
// digits, Enter to Caps Lock and the punctuation, the function and
// navigation keys, the keypad, the ISO key beside left Shift, Compose,
// Power, keypad =.
constexpr std::array<std::uint8_t, 0x68> LowUsages = {
    0,   0,   0,   0,   30,  48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16,  19,  31,  20,  22,  47,
    17,  45,  21,  44,  2,   3,  4,  5,  6,  7,  8,  9,  10, 11, 28, 1,  14, 15, 57, 12, 13,  26,  27,  43,  43,  39,
    40,  41,  51,  52,  53,  58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88, 99, 70, 119, 110, 102, 104, 111, 107,
    109, 106, 105, 108, 103, 69, 98, 55, 74, 78, 96, 79, 80, 81, 75, 76, 77, 71, 72, 73, 82,  83,  86,  127, 116, 117,
};

}  // namespace

std::optional<std::uint16_t> EvdevKeyCode(std::uint8_t usage) {
    if (usage < LowUsages.size()) {
        if (LowUsages[usage] == 0) return std::nullopt;
        return LowUsages[usage];
    }
    switch (usage) {
    case 0x85:
        return 121;  // keypad comma
    case 0x87:
        return 89;  // the Japanese ro key
    case 0x89:
        return 124;  // yen
    default:
        break;
    }
    // Left Ctrl, Shift, Alt, GUI, then the right ones.
    constexpr std::array<std::uint8_t, 8> Modifiers = {29, 42, 56, 125, 97, 54, 100, 126};
    if (usage >= 0xE0 && usage <= 0xE7) return Modifiers[usage - 0xE0];
    return std::nullopt;
}

}  // namespace scanwire::keyboard
