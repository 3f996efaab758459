// Text conversions between a code page and UTF-16, with the substitutions
// Windows makes: ill-formed UTF-8 becomes U+FFFD (one for each maximal
// subpart, as Unicode recommends, so a sequence cut off at the end is one),
// an undefined byte of an ANSI code page becomes its default character '?',
// and a character the code page lacks becomes '?'. Nothing fails on odd
// input.
//
// On Windows the system converts, and its own tables decide the corners:
// there an overlong form, an encoded surrogate or a value past U+10FFFF
// ends its subpart after the second byte, a byte Windows's table of the page
// defines (0xFF of page 936 is U+F8F5) is that character, page 932's default
// character is U+30FB, a character outside the BMP is two characters ("??")
// on pages other than UTF-8, and UTF-8 writes U+FFFD for a lone surrogate.
// Elsewhere iconv converts and these rules are applied as stated above.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace scanbench::codepage {

inline constexpr char DefaultChar = '?';

// The bytes as UTF-16, zero bytes converted like any other.
std::u16string DecodeToUtf16(int codePage, std::span<const char> bytes);

// The UTF-16 code units in the code page; no terminator is added.
std::string EncodeFromUtf16(int codePage, std::u16string_view text);

}  // namespace scanbench::codepage
