// Key reports to what they type: every printable character by the US
// layout, Alt numbers of both code pages, Ctrl keys, rollover and a stray
// release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/key_typing.h"
#include "keyboard/us_layout.h"
#include "keyboard_scanner.h"

namespace scanwire::keyboard {
namespace {

struct Report {
    std::uint8_t modifiers = 0;
    std::vector<std::uint8_t> keys;
};

std::vector<Typed> TypeReports(const std::vector<Report>& reports) {
    KeyTyping typing;
    std::vector<Typed> out;
    for (const auto& report : reports) typing.Take(report.modifiers, report.keys, out);
    return out;
}

Typed Text(std::string text) { return Typed{Typed::Kind::Text, std::move(text)}; }
const Typed Enter{Typed::Kind::Enter, {}};

// Each key pressed and let go, one after the other.
std::vector<Report> Strokes(std::uint8_t modifiers, const std::vector<std::uint8_t>& keys) {
    std::vector<Report> reports;
    for (const auto key : keys) {
        reports.push_back({modifiers, {key}});
        reports.push_back({modifiers, {}});
    }
    reports.push_back({});
    return reports;
}

TEST(KeyTypingTest, EveryPrintableAsciiCharacterRoundTripsThroughTheUsLayout) {
    for (int c = 0x20; c < 0x7F; ++c) {
        SCOPED_TRACE(c);
        const auto stroke = UsKeyFor(static_cast<char>(c));
        ASSERT_TRUE(stroke);
        const std::uint8_t shift = stroke->shift ? LeftShift : 0;
        EXPECT_EQ(TypeReports({{shift, {stroke->usage}}, {}}),
                  std::vector<Typed>{Text(std::string(1, static_cast<char>(c)))});
    }
    // Right Shift shifts as the left one does.
    EXPECT_EQ(TypeReports({{RightShift, {0x1F}}}), std::vector<Typed>{Text("@")});
}

TEST(KeyTypingTest, AltNumbersAndCtrlKeysTypeTheirBytes) {
    const std::uint8_t k0 = Keypad0, k1 = Keypad1, k2 = Keypad1 + 1, k9 = Keypad1 + 8;
    const std::uint8_t k3 = Keypad1 + 2, k8 = Keypad1 + 7, k5 = Keypad1 + 4;
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::string expected;
    };
    const Case cases[] = {
        {"Alt+0029 is GS", Strokes(LeftAlt, {k0, k0, k2, k9}), "\x1D"},
        {"Alt+29 is GS too: below 0x20 the control byte, not a glyph", Strokes(LeftAlt, {k2, k9}), "\x1D"},
        {"Right Alt counts", Strokes(RightAlt, {k0, k0, k2, k9}), "\x1D"},
        {"Alt+0128 is Windows-1252's euro sign", Strokes(LeftAlt, {k0, k1, k2, k8}), "\xE2\x82\xAC"},
        {"Alt+128 is code page 437's C cedilla", Strokes(LeftAlt, {k1, k2, k8}), "\xC3\x87"},
        {"Alt+0233 is e acute", Strokes(LeftAlt, {k0, k2, k3, k3}), "\xC3\xA9"},
        {"Alt+65 is A", Strokes(LeftAlt, {k5 + 1, k5}), "A"},
        {"Alt+321 wraps to 65", Strokes(LeftAlt, {k3, k2, k1}), "A"},
        {"Ctrl+] is GS", Strokes(LeftCtrl, {0x30}), "\x1D"},
        {"Ctrl+M is CR, data and no Enter", Strokes(RightCtrl, {0x10}), "\r"},
        {"Ctrl+[ is ESC, Ctrl+\\ FS", Strokes(LeftCtrl, {0x2F, 0x31}), "\x1B\x1C"},
        {"Ctrl+Shift+6 is RS, Ctrl+Shift+- US", Strokes(LeftCtrl | LeftShift, {0x23, 0x2D}), "\x1E\x1F"},
        {"Ctrl+2 is NUL", Strokes(LeftCtrl, {0x1F}), std::string(1, '\0')},
        {"Alt with a key off the keypad types nothing", Strokes(LeftAlt, {0x04}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto typed = TypeReports(c.reports);
        EXPECT_EQ(typed, c.expected.empty() ? std::vector<Typed>{} : std::vector<Typed>{Text(c.expected)});
    }
}

TEST(KeyTypingTest, KeysHeldAcrossReportsAndStrayReleases) {
    const std::uint8_t a = 0x04, b = 0x05, c = 0x06;
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::vector<Typed> expected;
    };
    const Case cases[] = {
        {"two keys down in one report type in their order", {{0, {a, b}}, {}}, {Text("ab")}},
        {"a key held while the next goes down types once", {{0, {a}}, {0, {a, b}}, {0, {b}}, {}}, {Text("ab")}},
        {"a key let go and pressed again types twice", {{0, {a}}, {}, {0, {a}}, {}}, {Text("aa")}},
        {"a release of keys never down types nothing", {{}, {}, {0, {}}}, {}},
        {"a release after the code changes nothing", {{0, {a}}, {}, {}, {0, {c}}, {}}, {Text("ac")}},
        {"too many keys down says nothing, and the held key stays down",
         {{0, {a}}, {0, {1, 1, 1, 1, 1, 1}}, {0, {a, b}}, {}},
         {Text("ab")}},
        {"Enter, main or keypad, ends the text",
         {{0, {a}}, {0, {KeyEnter}}, {}, {0, {b}}, {0, {KeypadEnter}}},
         {Text("a"), Enter, Text("b"), Enter}},
        {"a key and Enter in one report", {{0, {a, KeyEnter}}, {}}, {Text("a"), Enter}},
        {"Shift let go with the key held types it once, shifted", {{LeftShift, {a}}, {0, {a}}, {}}, {Text("A")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeReports(c.reports), c.expected);
    }
}

TEST(KeyTypingTest, WhatTheVirtualScannerTypesReadsBack) {
    const std::string texts[] = {"Hello, World! 0123 ~`|\\",
                                 std::string("\x1D"
                                             "01"
                                             "\x1D"
                                             "\x04\x7F",
                                             6),
                                 "caf\xC3\xA9 \xE2\x82\xAC \xE2\x95\x94"};
    for (const auto controls : {sim::ControlKeys::AltKeypad, sim::ControlKeys::Ctrl}) {
        for (const auto& text : texts) {
            SCOPED_TRACE(text);
            std::string why;
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            const auto keystrokes = sim::TypeCode(bytes, controls, true, false, why);
            ASSERT_TRUE(keystrokes) << why;
            KeyTyping typing;
            std::vector<Typed> out;
            for (const auto& keystroke : *keystrokes) {
                for (const auto& report : keystroke) {
                    typing.Take(report[0], std::span(report).subspan(2), out);
                }
            }
            EXPECT_EQ(out, (std::vector<Typed>{Text(text), Enter}));
        }
    }
}

}  // namespace
}  // namespace scanwire::keyboard
