#include "keyboard/keyboard_reading.h"

namespace scanwire::keyboard {

std::optional<CodeFragment> KeyboardReading::Take(std::span<const std::uint8_t> report) {
    if (const auto keys = descriptor::DecodeKeyReport(layout_, report)) {
        std::shared_ptr<const KeyLayout> keyLayout;
        {
            const std::lock_guard lock(keyLayoutMutex_);
            keyLayout = keyLayout_;
        }
        typing_.Take(keys->modifiers, keys->keys, waiting_, keyLayout ? *keyLayout : UsKeyLayout());
    }
    if (waiting_.empty()) return std::nullopt;

    // Text up to the first Enter, and the Enter with it.
    fragment_.clear();
    bool ends = false;
    std::size_t used = 0;
    while (used < waiting_.size() && !ends) {
        const Typed& typed = waiting_[used++];
        if (typed.kind == Typed::Kind::Enter) {
            ends = true;
        } else {
            fragment_ += typed.text;
        }
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(used));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(fragment_.data());
    return CodeFragment{std::span(bytes, fragment_.size()), ends};
}

void KeyboardReading::SetKeyLayout(std::shared_ptr<const KeyLayout> layout) {
    const std::lock_guard lock(keyLayoutMutex_);
    keyLayout_ = std::move(layout);
}

void KeyboardReading::StartAfresh() {
    typing_.Reset();
    waiting_.clear();
}

}  // namespace scanwire::keyboard
