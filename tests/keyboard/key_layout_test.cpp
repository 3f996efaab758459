// The same key reports typed by the scanner's layout: US built in, the
// others from the system's own layouts (xkeyboard-config on Linux, the
// installed layouts on Windows); Caps Lock from the scanner's own presses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyboard/hid_key_codes.h"
#include "keyboard/key_typing.h"
#include "keyboard/system_layouts.h"
#include "keyboard/us_layout.h"

namespace scanwire::keyboard {
namespace {

// Each key pressed with its modifiers and let go.
struct Stroke {
    std::uint8_t modifiers;
    std::uint8_t usage;
};

// Turns each stroke into three reports: the key down, the key up with its modifiers still held,
// then nothing held. With Shift+2 that is (LeftShift, 0x1F), (LeftShift, none), (0, none). One
// KeyTyping serves the whole list, so Caps Lock carries over from stroke to stroke but not from
// one call to the next. Enter is written as "<Enter>" so that a single string shows where it fell
// among the text.
std::string TypeBy(const KeyLayout& layout, const std::vector<Stroke>& strokes) {
    KeyTyping typing;
    std::vector<Typed> out;
    for (const auto& stroke : strokes) {
        typing.Take(stroke.modifiers, std::vector<std::uint8_t>{stroke.usage}, out, layout);
        typing.Take(stroke.modifiers, {}, out, layout);
        typing.Take(0, {}, out, layout);
    }
    std::string text;
    for (const auto& typed : out) text += typed.kind == Typed::Kind::Enter ? std::string("<Enter>") : typed.text;
    return text;
}

// The system's layout, or empty where the system has it not: Wine, say,
// or a Windows without it installed. Linux has xkeyboard-config.
std::shared_ptr<const KeyLayout> SystemLayout(const char* name) {
    std::string why;
    auto layout = FindKeyLayout(name, why);
#ifndef _WIN32
    // Only a missing layout off Windows counts as a failure, and not a fatal one: null is still
    // returned, so callers check before they dereference.
    EXPECT_TRUE(layout) << why;
#endif
    return layout;
}

// These codes name a key's place by its US legend, not the character it types: KeyY, 0x1C, gives
// "y" on US and "z" on de.
constexpr std::uint8_t KeyQ = 0x14, KeyY = 0x1C, KeyZ = 0x1D, Key1 = 0x1E, Key2 = 0x1F, Key3 = 0x20, KeyE = 0x08;
constexpr std::uint8_t KeyMinus = 0x2D, KeyLeftBracket = 0x2F, KeySemicolon = 0x33, KeyQuote = 0x34;
constexpr std::uint8_t KeyGrave = 0x35, KeyNonUsHash = 0x32, KeypadDot = 0x63;

TEST(KeyLayoutTest, TheSameReportsTypeEachLayoutsCharacters) {
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        const char* us;
        // Null where the systems' layouts differ (xkb's gb has no é on AltGr+e).
        const char* de;
        const char* fr;
        const char* gb;
    };
    // Expected text is UTF-8, so one character may take several bytes. A control byte follows the
    // letter the layout puts on the key: KeyY is z on de, the 26th letter, hence 0x1A, and KeyA is
    // q on fr, the 17th, hence 0x11.
    const Case cases[] = {
        {"Y and Z swap on de", {{0, KeyY}, {0, KeyZ}}, "yz", "zy", "yw", "yz"},
        {"A and Q swap on fr", {{0, KeyA}, {0, KeyQ}}, "aq", "aq", "qa", "aq"},
        {"Shift+2", {{LeftShift, Key2}}, "@", "\"", "2", "\""},
        {"Shift+3: gb's pound sign", {{LeftShift, Key3}}, "#", "\xC2\xA7", "3", "\xC2\xA3"},
        {"fr digits want Shift", {{0, Key1}, {RightShift, Key1}}, "1!", "1!", "&1", "1!"},
        {"AltGr+q is @ on de; right Alt is Alt on US and types nothing", {{RightAlt, KeyQ}}, "", "@", nullptr, nullptr},
        {"AltGr+e is the euro sign", {{RightAlt, KeyE}}, "", "\xE2\x82\xAC", "\xE2\x82\xAC", nullptr},
        {"the umlauts where US has ; ' [",
         {{0, KeySemicolon}, {LeftShift, KeyQuote}, {0, KeyLeftBracket}},
         ";\"[",
         "\xC3\xB6\xC3\x84\xC3\xBC",
         "m%",
         ";@["},
        {"de's sharp s, gb's hash beside Enter", {{0, KeyMinus}, {0, KeyNonUsHash}}, "-\\", "\xC3\x9F#", ")*", "-#"},
        {"the keypad's decimal key", {{0, KeypadDot}}, ".", ",", ".", "."},
        {"a dead key types nothing", {{0, KeyGrave}}, "`", "", "\xC2\xB2", "`"},
        {"Ctrl with a letter's key is its control byte wherever the letter is",
         {{LeftCtrl, KeyY}, {LeftCtrl, KeyA}},
         "\x19\x01",
         "\x1A\x01",
         "\x19\x11",
         "\x19\x01"},
    };
    // The order has to match that of expected in the loop below, which is paired with it by index.
    const std::shared_ptr<const KeyLayout> layouts[] = {SystemLayout("de"), SystemLayout("fr"), SystemLayout("gb")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeBy(UsKeyLayout(), c.strokes), c.us);
        const char* expected[] = {c.de, c.fr, c.gb};
        for (std::size_t i = 0; i < std::size(layouts); ++i) {
            if (layouts[i] && expected[i] != nullptr) {
                EXPECT_EQ(TypeBy(*layouts[i], c.strokes), expected[i]) << "layout " << i;
            }
        }
    }
    // Comes after the loop so that the US expectations are checked even where this skips. A
    // missing fr or gb is passed over without a skip.
    if (!layouts[0]) GTEST_SKIP() << "the system has no de layout: only US was typed";
}

TEST(KeyLayoutTest, AltNumbersKeepTheirRuleAndTheirEnd) {
    // Alt let go ends the number: what the keys above typed, the GS alone.
    std::vector<std::shared_ptr<const KeyLayout>> layouts = {{std::shared_ptr<const KeyLayout>{}, &UsKeyLayout()}};
    // The US entry above points at the built-in layout without owning it, so the vector's end does
    // not delete it; de is shared in the usual way.
    if (auto de = SystemLayout("de")) layouts.push_back(de);
    for (const auto& layout : layouts) {
        KeyTyping typing;
        std::vector<Typed> out;
        // The keypad digits 0, 0, 2, 9: decimal 29 is 0x1D, the GS expected below. Adding to
        // Keypad1 works because the codes of keypad 1 to 9 are consecutive.
        for (const std::uint8_t key : {Keypad0, Keypad0, std::uint8_t(Keypad1 + 1), std::uint8_t(Keypad1 + 8)}) {
            typing.Take(LeftAlt, std::vector<std::uint8_t>{key}, out, *layout);
            // Alt stays down while the digit is let go; dropping it here would end the number
            // after one digit.
            typing.Take(LeftAlt, {}, out, *layout);
        }
        typing.Take(0, {}, out, *layout);
        EXPECT_EQ(out, (std::vector<Typed>{Typed{Typed::Kind::Text, "\x1D"}}));
    }
}

TEST(KeyLayoutTest, CapsLockTurnsLettersOverUntilPressedAgainAcrossCodes) {
    const Stroke caps{0, KeyCapsLock};
    const Stroke enter{0, KeyEnter};
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        const char* us;
        const char* de;
    };
    // In the first case Caps Lock makes "A", Shift with it "a", the digit stays "1", and the
    // second press brings back "a".
    const Case cases[] = {
        {"letters turn over, Shift turns them back, digits stay",
         {caps, {0, KeyA}, {LeftShift, KeyA}, {0, Key1}, caps, {0, KeyA}},
         "Aa1a",
         "Aa1a"},
        {"the state lasts from one code to the next",
         {caps, {0, KeyY}, enter, {0, KeyY}, caps, {0, KeyY}},
         "Y<Enter>Yy",
         "Z<Enter>Zz"},
        {"a layout's own letters turn over too", {caps, {0, KeyQuote}}, "'", "\xC3\x84"},
    };
    const auto de = SystemLayout("de");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeBy(UsKeyLayout(), c.strokes), c.us);
        if (de) {
            EXPECT_EQ(TypeBy(*de, c.strokes), c.de);
        }
    }
    // A scanner that comes back starts with it off.
    KeyTyping typing;
    std::vector<Typed> out;
    typing.Take(0, std::vector<std::uint8_t>{KeyCapsLock}, out);
    typing.Take(0, {}, out);
    // The press above left Caps Lock on, so without the reset the next key would type "A".
    typing.Reset();
    typing.Take(0, std::vector<std::uint8_t>{KeyA}, out);
    EXPECT_EQ(out, (std::vector<Typed>{Typed{Typed::Kind::Text, "a"}}));
}

TEST(KeyLayoutTest, NamesTheSystemHasNotAreRefused) {
    for (const char* name : {"", "xx", "../us", "de/../../x", "DE", "de(", "de()", "us(nonesuch)"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(FindKeyLayout(name, why));
        // The string is new for each name, so a reason found here was given by this very call.
        EXPECT_NE(why, "");
    }
    std::string why;
    // Compares addresses: "us" has to yield the built-in layout itself, not an equal one from the
    // system.
    EXPECT_EQ(FindKeyLayout("us", why).get(), &UsKeyLayout());
#ifndef _WIN32
    // A variant, on xkb.
    const auto noDeadKeys = FindKeyLayout("de(nodeadkeys)", why);
    ASSERT_TRUE(noDeadKeys) << why;
    // The same key types nothing on plain de, where it is dead.
    EXPECT_EQ(TypeBy(*noDeadKeys, {{0, KeyGrave}}), "^");
#endif
}

}  // namespace
}  // namespace scanwire::keyboard
