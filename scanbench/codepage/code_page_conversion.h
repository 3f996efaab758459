// Text conversions between a code page and UTF-16, with the substitutions
// Windows makes: ill-formed UTF-8 becomes U+FFFD (one for each maximal
// subpart, as Unicode recommends, so a sequence cut off at the end is one),
// an undefined byte of an ANSI code page becomes its default character '?',
// and a character the code page lacks becomes '?'. Nothing fails on odd
// input.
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
