/*
 * Turns a code's bytes into the press and release reports of a keyboard, and builds the descriptor
 * that tells the host their layout. TypeCode takes one character at a time from NextCharacter and
 * picks its route: a US-layout key for tab and printable ASCII, Ctrl with a key or an Alt number
 * for other control characters, an Alt number for the rest. All routes build their reports through
 * KeyReport. The numbered flag must be the same for the descriptor and the reports, or the host
 * reads every field one byte off.
 */
#include "keyboard_scanner.h"

#include <array>
#include <cstdio>

#include "keyboard/code_pages.h"
#include "keyboard/key_typing.h"
#include "keyboard/us_layout.h"

namespace scanwire::sim {

namespace {

using Report = std::vector<std::uint8_t>;
using Keystroke = std::vector<Report>;

// BuildKeyboardDescriptor spells the same count out as 0x95, 0x06, so the two must change
// together.
constexpr std::size_t KeySlots = 6;

// The second report lets go of the key and the modifiers together. Without it the second 1 of "11"
// would look like a key still held down.
Keystroke PressAndRelease(std::uint8_t modifiers, std::uint8_t usage, bool numbered) {
    const std::uint8_t key[] = {usage};
    return {KeyReport(modifiers, key, numbered), KeyReport(0, {}, numbered)};
}

// Alt held over the keypad digits of `number`, then let go.
Keystroke AltNumber(const std::string& number, bool numbered) {
    // Alt goes down alone and stays down in every report but the last, because letting go of it is
    // what ends the number. "0029" makes ten reports: Alt, a press and a release for each of four
    // digits, then all up.
    Keystroke reports{KeyReport(keyboard::LeftAlt, {}, numbered)};
    for (const char digit : number) {
        // Keypad usages run from 1 to 9 with 0 after them, so 0 needs a case of its own.
        const std::uint8_t key[] = {
            static_cast<std::uint8_t>(digit == '0' ? keyboard::Keypad0 : keyboard::Keypad1 + (digit - '1'))};
        reports.push_back(KeyReport(keyboard::LeftAlt, key, numbered));
        reports.push_back(KeyReport(keyboard::LeftAlt, {}, numbered));
    }
    reports.push_back(KeyReport(0, {}, numbered));
    return reports;
}

std::string ThreeDigits(unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%03u", value);
    return text.data();
}

// The Ctrl keystroke that types a control byte, if any.
std::optional<Keystroke> CtrlKeystroke(std::uint8_t byte, bool numbered) {
    // Searches ControlByte backwards: the lowest usage that yields the byte wins, and nullopt
    // sends the caller to the Alt number.
    for (unsigned usage = 0x04; usage <= 0x38; ++usage) {
        if (keyboard::ControlByte(static_cast<std::uint8_t>(usage)) != byte) continue;
        // ^ _ @ are the shifted 6 - 2.
        const bool shifted = byte == 0x1E || byte == 0x1F || byte == 0x00;
        return PressAndRelease(static_cast<std::uint8_t>(keyboard::LeftCtrl | (shifted ? keyboard::LeftShift : 0)),
                               static_cast<std::uint8_t>(usage), numbered);
    }
    return std::nullopt;
}

// The next character of UTF-8 text at `at`, which it moves past; a byte that
// begins none stands for itself as a Windows-1252 byte.
char32_t NextCharacter(std::span<const std::uint8_t> text, std::size_t& at) {
    const std::uint8_t lead = text[at];
    // The lead byte's top bits give the length: 0xC3 starts with 110, so two bytes. A stray
    // continuation byte, or one from 0xF8 up, gets 0 and is handled as a single byte below.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length > 1 && at + length <= text.size()) {
        // The mask keeps the lead's payload bits and each further byte adds six: 0xC3 0xA9 gives
        // 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        char32_t c = lead & (0x7F >> length);
        bool valid = true;
        for (int i = 1; i < length; ++i) {
            valid = valid && (text[at + i] & 0xC0) == 0x80;
            c = (c << 6) | (text[at + i] & 0x3F);
        }
        // An ASCII character spelled in more bytes than it needs is refused: 0xC0 0x89 decodes to
        // 9, so 0xC0 is taken as a byte by itself.
        if (valid && c >= 0x80) {
            at += static_cast<std::size_t>(length);
            return c;
        }
    }
    // Steps over the lead alone, so the bytes after a broken sequence are each examined afresh.
    ++at;
    return lead < 0x80 ? lead : keyboard::FromWindows1252(lead);
}

// The Alt number of a character beyond ASCII: Windows-1252 with a leading
// 0, else code page 437 without.
std::optional<std::string> AltNumberFor(char32_t c) {
    // The order matters for characters in both pages: 0xE9 is found here and gives "0233", before
    // code page 437 could offer "130".
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        if (keyboard::FromWindows1252(static_cast<std::uint8_t>(byte)) == c) return "0" + ThreeDigits(byte);
    }
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        if (keyboard::FromCodePage437(static_cast<std::uint8_t>(byte)) == c) return ThreeDigits(byte);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> BuildKeyboardDescriptor(bool numbered) {
    std::vector<std::uint8_t> d{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};  // Generic Desktop / Keyboard, application
    // Stands ahead of the first field, so the ID covers the LED output report as well as the key
    // input.
    if (numbered) d.insert(d.end(), {0x85, KeyboardReportId});
    d.insert(d.end(), {
                          0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,  // modifiers E0..E7
                          0x75, 0x01, 0x95, 0x08, 0x81, 0x02,                          // 8 bits, variable
                          0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                          // reserved byte
                          0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  // LEDs
                          0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              // out, padded to a byte
                          0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,              // six keys, 0..101
                          0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,              // array
                          0xC0,
                      });
    return d;
}

std::vector<std::uint8_t> KeyReport(std::uint8_t modifiers, std::span<const std::uint8_t> keys, bool numbered) {
    Report report;
    if (numbered) report.push_back(KeyboardReportId);
    report.push_back(modifiers);
    report.push_back(0);
    // Empty slots hold 0, meaning no key, and keys past the sixth are dropped. The report is thus
    // always eight bytes, or nine with its ID.
    for (std::size_t slot = 0; slot < KeySlots; ++slot) report.push_back(slot < keys.size() ? keys[slot] : 0);
    return report;
}

std::optional<std::vector<Keystroke>> TypeCode(std::span<const std::uint8_t> code, ControlKeys controls, bool enter,
                                               bool numbered, std::string& why) {
    std::vector<Keystroke> keystrokes;
    // The loop has no step of its own: NextCharacter moves at by at least one byte each time.
    for (std::size_t at = 0; at < code.size();) {
        const char32_t c = NextCharacter(code, at);
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            const auto stroke = keyboard::UsKeyFor(static_cast<char>(c));
            keystrokes.push_back(
                PressAndRelease(stroke->shift ? keyboard::LeftShift : std::uint8_t{0}, stroke->usage, numbered));
            continue;
        }
        if (c < 0x80) {
            const auto ctrl =
                controls == ControlKeys::Ctrl ? CtrlKeystroke(static_cast<std::uint8_t>(c), numbered) : std::nullopt;
            // Also the fallback in Ctrl mode when no key yields the byte. Value 29 becomes "029"
            // and, with the leading 0, "0029".
            keystrokes.push_back(ctrl ? *ctrl : AltNumber("0" + ThreeDigits(c), numbered));
            continue;
        }
        const auto number = AltNumberFor(c);
        if (!number) {
            std::array<char, 16> text{};
            std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(c));
            why =
                std::string("no keystroke types ") + text.data() + ": it is in neither Windows-1252 nor code page 437";
            // Drops the keystrokes built so far, so a code is never typed in part.
            return std::nullopt;
        }
        keystrokes.push_back(AltNumber(*number, numbered));
    }
    if (enter) keystrokes.push_back(PressAndRelease(0, keyboard::KeyEnter, numbered));
    return keystrokes;
}

}  // namespace scanwire::sim
