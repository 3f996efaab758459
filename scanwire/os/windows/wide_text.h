// UTF-8, the library's text, to and from UTF-16, the text of Windows's
// wide calls.
#pragma once

#include <string>
#include <string_view>

namespace scanwire::os {

// Ill-formed input becomes U+FFFD, as Windows converts it.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace scanwire::os
