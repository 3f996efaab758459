// The machine's static scanner-API program has no libxkbcommon to link (the
// system ships it shared only), so there every layout but the built-in us
// is refused, with this reason. Its cases set no other.
#include "keyboard/system_layouts.h"

namespace scanwire::keyboard {

std::shared_ptr<const KeyLayout> SystemKeyLayout(std::string_view layout, std::string_view, std::string& why) {
    why = "keyboard layout \"" + std::string(layout) + "\": the machine's static test program has no system layouts";
    return nullptr;
}

}  // namespace scanwire::keyboard
