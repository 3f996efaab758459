// Key reports to what they type, by the scanner's layout (US), never the
// desktop's: the keys that went down since the report before (several may
// in one report, and a release of a key never seen down changes nothing),
// a number typed on the keypad with Alt held (Alt+0029: GS) and Ctrl with a
// key (Ctrl+]: GS) as their bytes, anything beyond ASCII as UTF-8, and
// Enter, main or keypad, as the end of a code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scanwire::keyboard {

// What one key report typed, in the order its keys went down.
struct Typed {
    enum class Kind { Text, Enter };
    Kind kind = Kind::Text;
    std::string text;  // UTF-8; for Text only
    bool operator==(const Typed&) const = default;
};

class KeyTyping {
public:
    // One report: its modifier bits and the usages of the keys it lists as
    // down (0 for an empty slot). Appends what it typed to `out`.
    void Take(std::uint8_t modifiers, std::span<const std::uint8_t> keys, std::vector<Typed>& out);

    // Forgets the keys down and any Alt number begun: a scanner that comes
    // back starts afresh.
    void Reset() { *this = KeyTyping{}; }

private:
    void Press(std::uint8_t usage, std::uint8_t modifiers, std::vector<Typed>& out);
    void EndAltNumber(std::vector<Typed>& out);

    static constexpr std::size_t MostKeysDown = 32;
    std::array<std::uint8_t, MostKeysDown> down_{};
    std::size_t downCount_ = 0;
    std::uint8_t modifiers_ = 0;
    // The number typed on the keypad while Alt is held.
    bool altNumberBegun_ = false;
    bool altLeadingZero_ = false;
    unsigned altNumber_ = 0;
};

// The byte Ctrl and the key type, or -1 when they type none: letters 1..26,
// [ \ ] as 0x1B..0x1D, 6 (^) as 0x1E, - (_) as 0x1F, 2 (@) as 0.
int ControlByte(std::uint8_t usage);

}  // namespace scanwire::keyboard
