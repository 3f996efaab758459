// A keyboard layout: the text each key (HID usage page 7) types at a
// level. The scanner's layout, never the desktop's: US built in, which the
// seven exports use and scanners ship with; any other by name from the
// system (see system_layouts.h).
#pragma once

#include <cstdint>
#include <string>

namespace scanwire::keyboard {

struct KeyLevel {
    bool shift = false;
    bool altGr = false;     // the third level, right Alt on a layout that has one
    bool capsLock = false;  // letters' case turned over
};

class KeyLayout {
public:
    virtual ~KeyLayout() = default;
    // UTF-8, one character most often; empty for a key that types none
    // (a dead key among them).
    // Keypad keys type as with Num Lock on.
    virtual std::string Type(std::uint8_t usage, KeyLevel level) const = 0;
    // Whether right Alt is AltGr here; on a layout without a third level
    // it is Alt, as the left one.
    virtual bool HasAltGr() const = 0;
};

// The built-in US layout.
const KeyLayout& UsKeyLayout();

}  // namespace scanwire::keyboard
