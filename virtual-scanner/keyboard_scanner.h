// The keyboard a scanner in keyboard mode is: a boot keyboard (modifier
// bits, a reserved byte, six keys; the LEDs out), typing each code as
// press and release reports by the US layout, then Enter. Control
// characters go as Alt + a number on the keypad (Alt+0029 for GS) or as
// Ctrl + a key (Ctrl+] for GS); anything beyond ASCII as Alt + its
// Windows-1252 number, or its code page 437 one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace scanwire::sim {

inline constexpr std::uint8_t KeyboardReportId = 1;

// How a keyboard-mode scanner types control characters.
enum class ControlKeys {
    AltKeypad,  // Alt held, the number on the keypad with a leading 0
    Ctrl,       // Ctrl held with the key: letters, [ \ ] 6 - 2
};

// Numbered: report ID 1 before each report (the socket link needs one).
std::vector<std::uint8_t> BuildKeyboardDescriptor(bool numbered = true);

// One input report: the modifier bits and up to six keys down.
std::vector<std::uint8_t> KeyReport(std::uint8_t modifiers, std::span<const std::uint8_t> keys, bool numbered = true);

// A code typed: for each character the reports of its keystroke, press
// and release; Enter last when `enter`. Text is UTF-8; a byte that begins no
// UTF-8 character is typed as its Windows-1252 character. Empty, with
// `why` set, for a character no code page of the convention holds.
std::optional<std::vector<std::vector<std::vector<std::uint8_t>>>> TypeCode(std::span<const std::uint8_t> code,
                                                                            ControlKeys controls, bool enter,
                                                                            bool numbered, std::string& why);

}  // namespace scanwire::sim
