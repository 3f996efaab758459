// A keyboard-mode scanner's reports as fragments of codes: the keys each
// report typed, joined until Enter ends the code. What a report types is
// one fragment that more follow; Enter a last one, empty, so the code is
// complete without it. What a report typed past an Enter (two keys in
// one report) waits for the next report.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "descriptor/keyboard_report.h"
#include "keyboard/key_layout.h"
#include "keyboard/key_typing.h"

namespace scanwire::keyboard {

struct CodeFragment {
    std::span<const std::uint8_t> text;  // valid until the next Take
    bool ends = false;                   // Enter came after it
};

class KeyboardReading {
public:
    explicit KeyboardReading(const descriptor::KeyboardLayout& layout) : layout_(layout) {}

    // Empty for a report that typed nothing (a release, another report).
    std::optional<CodeFragment> Take(std::span<const std::uint8_t> report);
    // A scanner that came back: no key is down, nothing waits.
    void StartAfresh();
    // The scanner's keyboard layout from the next report on (US until
    // set); from any thread.
    void SetKeyLayout(std::shared_ptr<const KeyLayout> layout);

private:
    const descriptor::KeyboardLayout layout_;
    std::mutex keyLayoutMutex_;
    std::shared_ptr<const KeyLayout> keyLayout_;  // under keyLayoutMutex_; null for US
    KeyTyping typing_;
    std::vector<Typed> waiting_;
    std::string fragment_;
};

}  // namespace scanwire::keyboard
