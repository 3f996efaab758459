#include "keyboard/us_layout.h"

#include <array>
#include <string_view>

namespace scanwire::keyboard {

namespace {

using namespace std::string_view_literals;  // the tables hold NULs

// Usages 0x1E..0x38 of the main block, then the keypad's 0x54..0x63: each
// key's character unshifted and shifted; a blank pair for none.
constexpr std::uint8_t FirstMainKey = 0x1E;
constexpr std::string_view MainUnshifted = "1234567890\0\0\0\t -=[]\\\\;'`,./"sv;
constexpr std::string_view MainShifted = "!@#$%^&*()\0\0\0\t _+{}||:\"~<>?"sv;
constexpr std::uint8_t FirstKeypadKey = 0x54;
constexpr std::string_view Keypad =
    "/*-+\0"
    "1234567890."sv;
constexpr std::uint8_t NonUsBackslash = 0x64;

static_assert(MainUnshifted.size() == 0x38 - FirstMainKey + 1);
static_assert(MainShifted.size() == MainUnshifted.size());

}  // namespace

std::optional<char> UsCharacter(std::uint8_t usage, bool shift) {
    if (usage >= KeyA && usage < KeyA + 26) return static_cast<char>((shift ? 'A' : 'a') + (usage - KeyA));
    if (usage >= FirstMainKey && usage < FirstMainKey + MainUnshifted.size()) {
        const char c = (shift ? MainShifted : MainUnshifted)[usage - FirstMainKey];
        if (c != '\0') return c;
        return std::nullopt;
    }
    if (usage >= FirstKeypadKey && usage < FirstKeypadKey + Keypad.size()) {
        const char c = Keypad[usage - FirstKeypadKey];
        if (c != '\0') return c;
        return std::nullopt;
    }
    if (usage == NonUsBackslash) return shift ? '|' : '\\';
    return std::nullopt;
}

std::optional<int> KeypadDigit(std::uint8_t usage) {
    if (usage >= Keypad1 && usage < Keypad0) return usage - Keypad1 + 1;
    if (usage == Keypad0) return 0;
    return std::nullopt;
}

std::optional<KeyStroke> UsKeyFor(char character) {
    if (character >= 'a' && character <= 'z')
        return KeyStroke{static_cast<std::uint8_t>(KeyA + (character - 'a')), false};
    if (character >= 'A' && character <= 'Z')
        return KeyStroke{static_cast<std::uint8_t>(KeyA + (character - 'A')), true};
    if (character == '\0') return std::nullopt;
    for (std::size_t at = 0; at < MainUnshifted.size(); ++at) {
        const auto usage = static_cast<std::uint8_t>(FirstMainKey + at);
        if (MainUnshifted[at] == character) return KeyStroke{usage, false};
        if (MainShifted[at] == character) return KeyStroke{usage, true};
    }
    return std::nullopt;
}

}  // namespace scanwire::keyboard
