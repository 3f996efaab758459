// A keyboard read through Raw Input, which Windows gives while another
// program has focus, where it keeps the keyboard's HID interface for
// itself: its key presses and releases become the boot keyboard reports
// the keyboard sent, read as any device's reports are. The keystrokes still
// reach the window that has focus; nothing here can stop that. No report
// goes out: a keyboard read this way has no command channel.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace scanwire::platform::windows_os {

// The keyboard whose HID interface is `devicePath`; on failure, why (the
// system lists no Raw Input keyboard for it: not found). Nothing is
// registered until the first read.
OpenResult OpenRawInputKeyboard(const std::wstring& devicePath, const std::string& pathText);

}  // namespace scanwire::platform::windows_os
