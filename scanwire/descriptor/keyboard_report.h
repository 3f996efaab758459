// The key report of a keyboard (a top-level Generic Desktop / Keyboard
// collection), found from its report descriptor and read with what was
// found: the modifier bits (usages 0xE0..0xE7 of the Keyboard/Keypad page)
// and the array of keys down. A scanner in keyboard mode declares the boot
// layout most often:
//
//   0       report ID, when the keyboard numbers its reports
//   1       modifier bits: left Ctrl, Shift, Alt, GUI, then the right ones
//   2       reserved
//   3..8    up to six keys down, by usage; 0 for an empty slot
//
// Keyboards with n-key rollover declare a key bitmap instead, or beside it
// (often in a report of its own): a bit per key of a usage range, set while
// the key is down.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "descriptor/report_descriptor.h"

namespace scanwire::descriptor {

inline constexpr Usage KeyboardUsage = MakeUsage(0x01, 0x06);
inline constexpr std::uint16_t KeyboardKeypadPage = 0x07;

// A bitmap of keys: bit i of it is the key of usage firstUsage + i.
struct KeyBitmap {
    std::uint8_t reportId = 0;
    std::optional<std::uint32_t> modifierBit;  // the modifier bits of its report, when it has them
    std::uint32_t firstBit = 0;
    std::uint32_t count = 0;  // at least 1
    std::uint16_t firstUsage = 0;
    bool operator==(const KeyBitmap&) const = default;
};

struct KeyboardLayout {
    // The key array's report; keyCount 0 for a keyboard of a bitmap alone.
    std::uint8_t reportId = 0;  // 0 when the keyboard numbers no reports
    // Bit of the left Ctrl modifier; the seven others follow it.
    std::optional<std::uint32_t> modifierBit;
    std::uint32_t keysBit = 0;        // the first element of the key array
    std::uint32_t keyBits = 8;        // bits per element, 1 to 16
    std::uint32_t keyCount = 0;       // elements
    std::uint16_t firstKeyUsage = 0;  // the usage an element's value 0 stands for
    std::optional<KeyBitmap> bitmap;
    bool operator==(const KeyboardLayout&) const = default;
};

// Empty when the descriptor declares no keyboard: no input array or bitmap
// of the Keyboard/Keypad page inside a Keyboard application collection, or
// a malformed descriptor. The first such array counts, and the first such
// bitmap, each with the modifier bits of its report when it has them.
std::optional<KeyboardLayout> FindKeyboardLayout(const DescriptorFields& fields);
std::optional<KeyboardLayout> FindKeyboardLayout(std::span<const std::uint8_t> descriptor);

struct KeyReport {
    std::uint8_t modifiers = 0;
    std::vector<std::uint8_t> keys;  // usages of the keys down, 0 for an empty slot
};

// One input report as read, its first byte the report ID (0 from a keyboard
// that numbers none): its array's keys, then its bitmap's, when it holds
// both. Empty for another report ID or a report too short to hold what the
// layout puts in it. Modifier keys listed count as their bits.
std::optional<KeyReport> DecodeKeyReport(const KeyboardLayout& layout, std::span<const std::uint8_t> report);

}  // namespace scanwire::descriptor
