// Keyboard layouts by name, from the system's own maintained layouts:
// xkeyboard-config through libxkbcommon on Linux, the layouts Windows
// installs on Windows. Only the scanner API's library links them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "keyboard/key_layout.h"

namespace scanwire::keyboard {

// The layout of that name: "us" the built-in one; any other, such as "de",
// "fr", "gb" or "de(nodeadkeys)" (a variant in parentheses), from the
// system, built once here. Null, with `why` set, for a name the system has
// no layout of (or a name of other characters than a-z, 0-9, _ and -).
std::shared_ptr<const KeyLayout> FindKeyLayout(std::string_view name, std::string& why);

// The system's layout of a checked name: each OS's own file.
std::shared_ptr<const KeyLayout> SystemKeyLayout(std::string_view layout, std::string_view variant, std::string& why);

}  // namespace scanwire::keyboard
