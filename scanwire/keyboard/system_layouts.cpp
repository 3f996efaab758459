#include "keyboard/system_layouts.h"

#include <algorithm>

namespace scanwire::keyboard {

namespace {

// The names a layout file may have: nothing that walks out of the
// system's layout folder.
bool IsLayoutWord(std::string_view word) {
    return !word.empty() && word.size() <= 64 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

std::shared_ptr<const KeyLayout> FindKeyLayout(std::string_view name, std::string& why) {
    std::string_view layout = name;
    std::string_view variant;
    if (const auto open = name.find('('); open != std::string_view::npos && name.ends_with(')')) {
        layout = name.substr(0, open);
        variant = name.substr(open + 1, name.size() - open - 2);
        if (!IsLayoutWord(variant)) layout = {};
    }
    if (!IsLayoutWord(layout)) {
        why = "keyboard layout \"" + std::string(name) + "\": a name such as us, de, fr or de(nodeadkeys)";
        return nullptr;
    }
    if (layout == "us" && variant.empty()) return {std::shared_ptr<const KeyLayout>{}, &UsKeyLayout()};
    return SystemKeyLayout(layout, variant, why);
}

}  // namespace scanwire::keyboard
