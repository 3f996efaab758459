// The two text forms the bench shows bytes in: received messages and the
// serial number alike.
#pragma once

#include <span>
#include <string>

namespace scanbench {

// The items of the character-set box, by index.
enum Charset { CharsetGbk = 0, CharsetUtf8 = 1, CharsetHex = 2 };

// Two upper-case hex digits a byte, no separator.
std::u16string HexText(std::span<const char> bytes);

// The bytes up to the first zero (or all of them), in the ANSI code page.
std::u16string AnsiTextUpToZero(std::span<const char> bytes);

}  // namespace scanbench
