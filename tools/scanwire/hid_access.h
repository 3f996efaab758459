// What list shows of the system's own HID interfaces, which each OS names
// and guards its own way.
#pragma once

#include <string>

namespace scanwire::tool {

// The kind column's word for them, and what is missing when none is there.
#ifdef _WIN32
#define TOOL_HID_KIND "hid"
#define TOOL_NO_HID "no HID interface of the system"
#else
#define TOOL_HID_KIND "hidraw"
#define TOOL_NO_HID "no hidraw node"
#endif

// The path to show for an interface's path text (which carries its IDs).
std::string HidShownPath(const std::string& pathText);

// Why the interface at `shownPath` does not open for this user, from the
// system's own answer, and what grants access where something can.
std::string HidRefusal(const std::string& shownPath);

}  // namespace scanwire::tool
