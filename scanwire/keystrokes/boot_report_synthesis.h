// A keyboard's key presses and releases, one at a time, as the boot
// keyboard reports it would have sent, so that what the system tells key by
// key is read as any keyboard's reports are:
//
//   0      report ID 0 (none)
//   1      modifier bits: left Ctrl, Shift, Alt, GUI, then the right ones
//   2      reserved
//   3..8   the keys down in the order they went down, 0 for an empty slot;
//          with more than six down, all six are ErrorRollOver (0x01), as a
//          keyboard says "too many keys"
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "descriptor/keyboard_report.h"

namespace scanwire::keystrokes {

inline constexpr std::size_t BootReportBytes = 9;  // report ID included
using BootReport = std::array<std::uint8_t, BootReportBytes>;

// Where those reports keep their parts, for the keyboard reading; what the
// layout holds besides keeps its defaults.
inline const descriptor::KeyboardLayout BootKeyboardLayout = [] {
    descriptor::KeyboardLayout layout;
    layout.reportId = 0;
    layout.modifierBit = 0;
    layout.keysBit = 16;  // after the modifier bits and the reserved byte
    layout.keyBits = 8;
    layout.keyCount = 6;
    layout.firstKeyUsage = 0;
    return layout;
}();

class BootReportSynthesis {
public:
    // The report after the key with `usage` went down or up; empty when
    // nothing changed: a repeat of a key held (the system's auto-repeat), a
    // release of a key never seen down, usage 0.
    std::optional<BootReport> Apply(std::uint8_t usage, bool down);

private:
    BootReport Report() const;

    std::uint8_t modifiers_ = 0;
    std::vector<std::uint8_t> held_;  // keys other than modifiers, in the order they went down
};

}  // namespace scanwire::keystrokes
