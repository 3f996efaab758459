#include "keyboard/key_layout.h"

#include "keyboard/us_layout.h"

namespace scanwire::keyboard {

namespace {

class UsLayout final : public KeyLayout {
public:
    std::string Type(std::uint8_t usage, KeyLevel level) const override {
        const bool letter = usage >= KeyA && usage < KeyA + 26;
        const bool shift = letter && level.capsLock ? !level.shift : level.shift;
        const auto c = UsCharacter(usage, shift);
        return c ? std::string(1, *c) : std::string();
    }
    bool HasAltGr() const override { return false; }
};

}  // namespace

const KeyLayout& UsKeyLayout() {
    static const UsLayout layout;
    return layout;
}

}  // namespace scanwire::keyboard
