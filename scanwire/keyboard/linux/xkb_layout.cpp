// Layouts from xkeyboard-config, compiled by libxkbcommon: each key's
// keysym at the level the scanner's modifiers select, as its character.
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <mutex>

#include "keyboard/code_pages.h"
#include "keyboard/hid_key_codes.h"
#include "keyboard/system_layouts.h"

namespace scanwire::keyboard {

namespace {

struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Context = std::unique_ptr<xkb_context, ContextFree>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;
using State = std::unique_ptr<xkb_state, StateFree>;

// xkb key codes are the evdev ones plus 8.
constexpr xkb_keycode_t XkbOffset = 8;
constexpr xkb_keycode_t LeftShiftCode = 42 + XkbOffset;
constexpr xkb_keycode_t LeftAltCode = 56 + XkbOffset;
constexpr xkb_keycode_t RightAltCode = 100 + XkbOffset;
constexpr xkb_keycode_t CapsLockCode = 58 + XkbOffset;
constexpr xkb_keycode_t NumLockCode = 69 + XkbOffset;

// What pressing the key does to the modifiers in this keymap: held (its
// depressed mods), or pressed and let go (its locked ones). Asking the
// keymap rather than naming Mod5 or Lock finds each layout's own choice.
xkb_mod_mask_t ModsOfKey(xkb_keymap* keymap, xkb_keycode_t key, bool tap) {
    const State state(xkb_state_new(keymap));
    if (!state) return 0;
    xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    if (!tap) return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    xkb_state_update_key(state.get(), key, XKB_KEY_UP);
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);
}

class XkbLayout final : public KeyLayout {
public:
    XkbLayout(Context context, Keymap keymap, State state)
        : context_(std::move(context)), keymap_(std::move(keymap)), state_(std::move(state)) {
        shift_ = ModsOfKey(keymap_.get(), LeftShiftCode, false);
        const xkb_mod_mask_t rightAlt = ModsOfKey(keymap_.get(), RightAltCode, false);
        // Right Alt is AltGr where it sets another modifier than left Alt.
        if (rightAlt != 0 && rightAlt != ModsOfKey(keymap_.get(), LeftAltCode, false)) altGr_ = rightAlt;
        capsLock_ = ModsOfKey(keymap_.get(), CapsLockCode, true);
        numLock_ = ModsOfKey(keymap_.get(), NumLockCode, true);
    }

    std::string Type(std::uint8_t usage, KeyLevel level) const override {
        const auto code = EvdevKeyCode(usage);
        if (!code) return {};
        const xkb_mod_mask_t depressed = (level.shift ? shift_ : 0) | (level.altGr ? altGr_ : 0);
        const xkb_mod_mask_t locked = numLock_ | (level.capsLock ? capsLock_ : 0);
        xkb_keysym_t symbol = XKB_KEY_NoSymbol;
        {
            // One state, set afresh from the report for every key: nothing
            // of one key's lookup stays for the next.
            const std::lock_guard lock(mutex_);
            xkb_state_update_mask(state_.get(), depressed, 0, locked, 0, 0, 0);
            symbol = xkb_state_key_get_one_sym(state_.get(), *code + XkbOffset);
        }
        const char32_t character = xkb_keysym_to_utf32(symbol);
        // Controls come from the Alt and Ctrl rules, not from a layout's
        // odd key (Escape, Backspace, Delete type none here).
        if (character < 0x20 && character != U'\t') return {};
        if (character == 0x7F) return {};
        std::string text;
        AppendUtf8(character, text);
        return text;
    }

    bool HasAltGr() const override { return altGr_ != 0; }

private:
    const Context context_;
    const Keymap keymap_;
    mutable std::mutex mutex_;
    const State state_;  // under mutex_
    xkb_mod_mask_t shift_ = 0;
    xkb_mod_mask_t altGr_ = 0;
    xkb_mod_mask_t capsLock_ = 0;
    xkb_mod_mask_t numLock_ = 0;
};

}  // namespace

std::shared_ptr<const KeyLayout> SystemKeyLayout(std::string_view layout, std::string_view variant, std::string& why) {
    const std::string name =
        variant.empty() ? std::string(layout) : std::string(layout) + "(" + std::string(variant) + ")";
    // The desktop's XKB_DEFAULT_* never shape the scanner's layout.
    Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) {
        why = "keyboard layout " + name + ": libxkbcommon could not start";
        return nullptr;
    }
    // An unknown name is our caller's answer, not a line on stderr.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const std::string layoutText(layout);
    const std::string variantText(variant);
    const xkb_rule_names names{.rules = "evdev",
                               .model = "pc105",
                               .layout = layoutText.c_str(),
                               .variant = variantText.c_str(),
                               .options = ""};
    Keymap keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        why = "keyboard layout " + name + ": xkeyboard-config has no such layout";
        return nullptr;
    }
    State state(xkb_state_new(keymap.get()));
    if (!state) {
        why = "keyboard layout " + name + ": libxkbcommon refused its state";
        return nullptr;
    }
    return std::make_shared<const XkbLayout>(std::move(context), std::move(keymap), std::move(state));
}

}  // namespace scanwire::keyboard
