// A Windows error as the kit's messages give it.
#pragma once

#include <windows.h>

#include <string>

namespace scanwire::os {

// The system's text for the error, with its number: "Access is denied. (5)".
std::string ErrorText(DWORD error);

}  // namespace scanwire::os
