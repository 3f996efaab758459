// A message's data as text for watch: a JSON string, or a line for a
// terminal. Scanned data may hold anything; neither may let through bytes
// that are not UTF-8, nor control characters a terminal would act on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scanwire::tool {

// A quoted JSON string: each ill-formed UTF-8 sequence as \ufffd, control
// characters (C0, DEL and C1) escaped.
std::string JsonText(const unsigned char* bytes, std::size_t length);

// The data as it is, but each ill-formed UTF-8 sequence and each control
// character (C0, DEL and C1) as '.'.
std::string TerminalText(const unsigned char* bytes, std::size_t length);

// The symbology a point-of-sale scanner sent with the message (an AIM
// identifier such as "]E0"): a column before the data, followed by its
// blank, and a JSON field with its leading comma. Both empty when the
// message has none, so lines of other scanners stay as they are.
std::string SymbologyColumn(std::string_view symbology);
std::string SymbologyField(std::string_view symbology);

}  // namespace scanwire::tool
