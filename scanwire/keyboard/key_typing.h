// Key reports to what they type, by the scanner's layout (US unless told
// otherwise), never the desktop's: the keys that went down since the report
// before (several may in one report, and a release of a key never seen down
// changes nothing), a number typed on the keypad with Alt held (Alt+0029:
// GS) and Ctrl with a key (Ctrl+]: GS) as their bytes, anything beyond
// ASCII as UTF-8, and Enter, main or keypad, as the end of a code. Right
// Alt is AltGr on a layout that has one, and Alt on one that has not. Caps
// Lock, pressed, turns letters' case over until pressed again, as a real
// keyboard's light would.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "keyboard/key_layout.h"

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
    // down (0 for an empty slot), typed by `layout`. Appends what it typed
    // to `out`.
    void Take(std::uint8_t modifiers, std::span<const std::uint8_t> keys, std::vector<Typed>& out,
              const KeyLayout& layout = UsKeyLayout());

    // Forgets the keys down, any Alt number begun and Caps Lock: a scanner
    // that comes back starts afresh, as a keyboard plugged in does.
    void Reset() { *this = KeyTyping{}; }

private:
    void Press(std::uint8_t usage, std::uint8_t modifiers, const KeyLayout& layout, std::vector<Typed>& out);
    void EndAltNumber(std::vector<Typed>& out);

    static constexpr std::size_t MostKeysDown = 32;
    std::array<std::uint8_t, MostKeysDown> down_{};
    std::size_t downCount_ = 0;
    std::uint8_t modifiers_ = 0;
    // The number typed on the keypad while Alt is held.
    bool altNumberBegun_ = false;
    bool altLeadingZero_ = false;
    unsigned altNumber_ = 0;
    bool capsLock_ = false;
};

// The byte Ctrl and the key type, or -1 when they type none: letters 1..26,
// [ \ ] as 0x1B..0x1D, 6 (^) as 0x1E, - (_) as 0x1F, 2 (@) as 0.
int ControlByte(std::uint8_t usage);
// As ControlByte, for a key that types a letter on `layout`: Ctrl+Z is SUB
// wherever the layout puts its Z; other keys by their US place.
int ControlByte(std::uint8_t usage, const KeyLayout& layout);

}  // namespace scanwire::keyboard
