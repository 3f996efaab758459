// A Windows error as the command prints it.
#pragma once

#include <windows.h>

#include <string>

namespace scanwire::tool {

// The system's text for the error, with its number: "Access is denied. (5)".
std::string ErrorText(DWORD error);

}  // namespace scanwire::tool
