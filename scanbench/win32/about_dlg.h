// The about box (resource 100), built in memory from its rows in the
// control table: icon, name and version, the maker's notice, OK.
#pragma once

#include <windows.h>

namespace scanbench::win32 {

// Modal: `owner` takes no input until it is closed.
void RunAboutBox(HINSTANCE instance, HWND owner);

}  // namespace scanbench::win32
