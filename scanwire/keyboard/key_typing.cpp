#include "keyboard/key_typing.h"

#include <algorithm>

#include "keyboard/code_pages.h"
#include "keyboard/hid_key_codes.h"
#include "keyboard/us_layout.h"

namespace scanwire::keyboard {

namespace {

void AppendText(std::string_view text, std::vector<Typed>& out) {
    if (!out.empty() && out.back().kind == Typed::Kind::Text) {
        out.back().text += text;
    } else {
        out.push_back(Typed{Typed::Kind::Text, std::string(text)});
    }
}

// The Alt keys: both, or the left one where right Alt is AltGr.
std::uint8_t AltOf(const KeyLayout& layout) { return layout.HasAltGr() ? LeftAlt : AnyAlt; }

}  // namespace

int ControlByte(std::uint8_t usage) {
    if (usage >= KeyA && usage < KeyA + 26) return usage - KeyA + 1;
    switch (usage) {
    case 0x2F:
        return 0x1B;  // [
    case 0x31:
        return 0x1C;  // backslash
    case 0x30:
        return 0x1D;  // ]
    case 0x23:
        return 0x1E;  // 6, for ^
    case 0x2D:
        return 0x1F;  // -, for _
    case 0x1F:
        return 0x00;  // 2, for @
    default:
        return -1;
    }
}

int ControlByte(std::uint8_t usage, const KeyLayout& layout) {
    const std::string base = layout.Type(usage, KeyLevel{});
    if (base.size() == 1 && base[0] >= 'a' && base[0] <= 'z') return base[0] - 'a' + 1;
    return ControlByte(usage);
}

void KeyTyping::EndAltNumber(std::vector<Typed>& out) {
    if (altNumberBegun_) {
        // Numbers past 255 wrap, as the convention has it.
        const auto byte = static_cast<std::uint8_t>(altNumber_ % 256);
        const char32_t character = altLeadingZero_ ? FromWindows1252(byte) : FromCodePage437(byte);
        std::string text;
        AppendUtf8(character, text);
        AppendText(text, out);
    }
    altNumberBegun_ = false;
    altLeadingZero_ = false;
    altNumber_ = 0;
}

void KeyTyping::Press(std::uint8_t usage, std::uint8_t modifiers, const KeyLayout& layout, std::vector<Typed>& out) {
    if (usage == KeyEnter || usage == KeypadEnter) {
        EndAltNumber(out);
        out.push_back(Typed{Typed::Kind::Enter, {}});
        return;
    }
    if (usage == KeyCapsLock) {
        capsLock_ = !capsLock_;
        return;
    }
    const bool altGr = layout.HasAltGr() && (modifiers & RightAlt) != 0;
    const std::uint8_t alt = modifiers & AltOf(layout);
    if (alt != 0) {
        // Only keypad digits count with Alt; any other key types nothing.
        if (const auto digit = KeypadDigit(usage)) {
            if (!altNumberBegun_) altLeadingZero_ = *digit == 0;
            altNumberBegun_ = true;
            altNumber_ = std::min(altNumber_ * 10 + static_cast<unsigned>(*digit), 100000u);
        }
        return;
    }
    if ((modifiers & AnyCtrl) != 0 && !altGr) {
        const int byte = ControlByte(usage, layout);
        if (byte >= 0) AppendText(std::string(1, static_cast<char>(byte)), out);
        return;
    }
    const KeyLevel level{.shift = (modifiers & AnyShift) != 0, .altGr = altGr, .capsLock = capsLock_};
    const std::string text = layout.Type(usage, level);
    if (!text.empty()) AppendText(text, out);
}

void KeyTyping::Take(std::uint8_t modifiers, std::span<const std::uint8_t> keys, std::vector<Typed>& out,
                     const KeyLayout& layout) {
    // A keyboard with more keys down than its report holds says so in every
    // slot, and tells nothing of which: the keys stay as they were.
    if (!keys.empty() && std::all_of(keys.begin(), keys.end(), [](std::uint8_t k) { return k == KeyErrorRollOver; })) {
        return;
    }
    // Alt let go ends the number typed while it was held.
    if ((modifiers_ & AltOf(layout)) != 0 && (modifiers & AltOf(layout)) == 0) EndAltNumber(out);

    std::array<std::uint8_t, MostKeysDown> nowDown{};
    std::size_t nowCount = 0;
    const auto wasDown = std::span(down_).first(downCount_);
    for (const std::uint8_t usage : keys) {
        if (usage <= 0x03 || nowCount == nowDown.size()) continue;  // no key, or an error code
        const auto listed = std::span(nowDown).first(nowCount);
        if (std::find(listed.begin(), listed.end(), usage) != listed.end()) continue;
        nowDown[nowCount++] = usage;
        if (std::find(wasDown.begin(), wasDown.end(), usage) == wasDown.end()) Press(usage, modifiers, layout, out);
    }
    down_ = nowDown;
    downCount_ = nowCount;
    modifiers_ = modifiers;
}

}  // namespace scanwire::keyboard
