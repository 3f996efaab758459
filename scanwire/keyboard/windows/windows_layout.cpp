// Layouts Windows installs, loaded by their keyboard layout ID and asked
// through ToUnicodeEx with a keyboard state of our own: the thread's real
// keyboard state and its active layout are never touched.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/code_pages.h"
#include "keyboard/hid_key_codes.h"
#include "keyboard/system_layouts.h"
#include "keyboard/us_layout.h"

namespace scanwire::keyboard {

namespace {

struct NamedLayout {
    std::string_view name;
    const wchar_t* klid;
};

// The layout names of xkeyboard-config, as Windows' layout IDs ("us" is
// the built-in layout everywhere).
constexpr std::array<NamedLayout, 23> Layouts = {{
    {"de", L"00000407"}, {"fr", L"0000040C"}, {"gb", L"00000809"}, {"es", L"0000040A"}, {"it", L"00000410"},
    {"ch", L"00000807"}, {"be", L"0000080C"}, {"nl", L"00000413"}, {"se", L"0000041D"}, {"no", L"00000414"},
    {"dk", L"00000406"}, {"fi", L"0000040B"}, {"pt", L"00000816"}, {"br", L"00000416"}, {"ca", L"00001009"},
    {"jp", L"00000411"}, {"pl", L"00000415"}, {"cz", L"00000405"}, {"hu", L"0000040E"}, {"tr", L"0000041F"},
    {"ru", L"00000419"}, {"at", L"00000407"}, {"ie", L"00001809"},
}};

constexpr unsigned NoKeyboardStateChange = 0x4;  // ToUnicodeEx leaves the kernel's dead-key state

// The keypad's keys by virtual key: the scan code alone says Home or End
// until Num Lock's translation, which only the keyboard driver does.
UINT KeypadVirtualKey(std::uint8_t usage) {
    if (const auto digit = KeypadDigit(usage)) return VK_NUMPAD0 + static_cast<UINT>(*digit);
    switch (usage) {
    case 0x54:
        return VK_DIVIDE;
    case 0x55:
        return VK_MULTIPLY;
    case 0x56:
        return VK_SUBTRACT;
    case 0x57:
        return VK_ADD;
    case 0x63:
        return VK_DECIMAL;
    default:
        return 0;
    }
}

// Set-1 scan codes are the evdev codes below 89; the few keys past them
// that type are named.
UINT ScanCode(std::uint16_t evdev) {
    switch (evdev) {
    case 89:
        return 0x73;  // ro
    case 124:
        return 0x7D;  // yen
    case 121:
        return 0x7E;  // keypad comma
    case 117:
        return 0x59;  // keypad =
    default:
        return evdev < 89 ? evdev : 0;
    }
}

std::vector<HKL> ListedLayouts() {
    const int count = GetKeyboardLayoutList(0, nullptr);
    std::vector<HKL> listed(static_cast<std::size_t>(std::max(count, 0)));
    if (listed.empty()) return listed;
    const int got = GetKeyboardLayoutList(count, listed.data());
    listed.resize(static_cast<std::size_t>(std::max(got, 0)));
    return listed;
}

// Each layout is loaded once for the process and shared by the scanners
// set to it, so that one scanner's layout going cannot unload another's:
// loads and unloads are made under this lock.
std::mutex loadingLock;
std::map<HKL, std::weak_ptr<const KeyLayout>> sharedLayouts;  // under loadingLock

class WindowsLayout final : public KeyLayout {
public:
    WindowsLayout(HKL layout, bool loadedHere) : layout_(layout), loadedHere_(loadedHere) {
        for (std::uint8_t usage = KeyA; usage <= 0x38 && !hasAltGr_; ++usage) {
            hasAltGr_ = !Type(usage, KeyLevel{.shift = false, .altGr = true, .capsLock = false}).empty();
        }
    }
    ~WindowsLayout() override {
        // A layout the user had before stays theirs.
        const std::lock_guard lock(loadingLock);
        if (loadedHere_) UnloadKeyboardLayout(layout_);
    }
    WindowsLayout(const WindowsLayout&) = delete;
    WindowsLayout& operator=(const WindowsLayout&) = delete;

    std::string Type(std::uint8_t usage, KeyLevel level) const override {
        const auto evdev = EvdevKeyCode(usage);
        if (!evdev) return {};
        const UINT scanCode = ScanCode(*evdev);
        UINT virtualKey = KeypadVirtualKey(usage);
        if (virtualKey == 0 && scanCode != 0) virtualKey = MapVirtualKeyExW(scanCode, MAPVK_VSC_TO_VK_EX, layout_);
        if (virtualKey == 0) return {};

        std::array<BYTE, 256> keys{};
        constexpr BYTE Down = 0x80;
        constexpr BYTE Toggled = 0x01;
        if (level.shift) keys[VK_SHIFT] = keys[VK_LSHIFT] = Down;
        // AltGr is Ctrl and Alt to a Windows layout.
        if (level.altGr) keys[VK_CONTROL] = keys[VK_LCONTROL] = keys[VK_MENU] = keys[VK_RMENU] = Down;
        if (level.capsLock) keys[VK_CAPITAL] = Toggled;
        keys[VK_NUMLOCK] = Toggled;

        std::array<wchar_t, 8> typed{};
        const int count = ToUnicodeEx(virtualKey, scanCode, keys.data(), typed.data(), static_cast<int>(typed.size()),
                                      NoKeyboardStateChange, layout_);
        if (count < 0) {
            // A dead key: where the flag above is not known, the layout
            // keeps it for the next key; a space takes it away.
            const std::array<BYTE, 256> none{};
            std::array<wchar_t, 8> flushed{};
            ToUnicodeEx(VK_SPACE, 0x39, none.data(), flushed.data(), static_cast<int>(flushed.size()),
                        NoKeyboardStateChange, layout_);
            return {};
        }
        std::string text;
        for (int at = 0; at < count && at < static_cast<int>(typed.size()); ++at) {
            char32_t character = typed[static_cast<std::size_t>(at)];
            if (character >= 0xD800 && character < 0xDC00 && at + 1 < count) {
                const char32_t low = typed[static_cast<std::size_t>(++at)];
                character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
            }
            // Controls come from the Alt and Ctrl rules, not from the layout.
            if ((character < 0x20 && character != U'\t') || character == 0x7F) continue;
            AppendUtf8(character, text);
        }
        return text;
    }

    bool HasAltGr() const override { return hasAltGr_; }

private:
    const HKL layout_;
    const bool loadedHere_;
    bool hasAltGr_ = false;
};

}  // namespace

std::shared_ptr<const KeyLayout> SystemKeyLayout(std::string_view layout, std::string_view variant, std::string& why) {
    const std::string name(layout);
    const auto named =
        std::find_if(Layouts.begin(), Layouts.end(), [&](const NamedLayout& l) { return l.name == layout; });
    if (named == Layouts.end() || !variant.empty()) {
        why = "keyboard layout " + name + (variant.empty() ? "" : "(" + std::string(variant) + ")") +
              ": no Windows layout of that name here (variants are xkb's alone)";
        return nullptr;
    }
    const std::wstring klid(named->klid);
    const std::string klidText(klid.begin(), klid.end());  // hex digits alone
    const auto language = static_cast<WORD>(std::wcstoul(klid.c_str(), nullptr, 16) & 0xFFFF);
    const std::lock_guard lock(loadingLock);
    const std::vector<HKL> before = ListedLayouts();
    // Loaded beside the user's layouts, never made the thread's.
    const HKL loaded = LoadKeyboardLayoutW(klid.c_str(), KLF_NOTELLSHELL);
    if (loaded == nullptr || LOWORD(reinterpret_cast<UINT_PTR>(loaded)) != language) {
        // A system without that layout may answer with another one: that
        // is no layout of this name.
        why = "keyboard layout " + name + ": Windows did not load layout " + klidText +
              (loaded == nullptr ? " (not installed)" : " (it answered with another)");
        return nullptr;
    }
    if (auto shared = sharedLayouts[loaded].lock()) return shared;
    const bool hadIt = std::find(before.begin(), before.end(), loaded) != before.end();
    auto made = std::make_shared<const WindowsLayout>(loaded, !hadIt);
    sharedLayouts[loaded] = made;
    return made;
}

}  // namespace scanwire::keyboard
