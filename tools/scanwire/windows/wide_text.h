// UTF-8, the command's text, to and from UTF-16, the text of Windows's wide
// calls, and a system error as text. The command's own: it reads the
// library through its public header only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace scanwire::tool {

// Ill-formed input becomes U+FFFD, as Windows converts it.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for the error, with its number: "Access is denied. (5)".
std::string ErrorText(DWORD error);

}  // namespace scanwire::tool
