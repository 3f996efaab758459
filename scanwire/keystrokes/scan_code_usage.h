// A PC keyboard's key as the system tells it (a scan code of set 1, with the
// E0 or E1 prefix it came with) to the HID usage (Keyboard/Keypad page) the
// keyboard sent for it. Scan codes name keys by their place, as usages do,
// so the desktop's layout never changes what a key is.
#pragma once

#include <cstdint>

namespace scanwire::keystrokes {

struct ScanCode {
    std::uint16_t makeCode = 0;
    bool e0 = false;
    bool e1 = false;
    // The system's virtual key: only the keys whose scan codes are escape
    // sequences (Pause) are told by it. 0xFF marks a part of a sequence.
    std::uint16_t virtualKey = 0;
};

// 0 for a scan code no HID key sends: the fake Shifts around the E0 keys,
// the second half of Pause, an overrun.
std::uint8_t UsageOfScanCode(const ScanCode& code);

}  // namespace scanwire::keystrokes
