// Hex text, written and read in one place for the library's debug lines, the
// simulator's events and commands, the scanwire command and the bench. Each
// keeps its own layout (case, separator); the digits are all made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scanwire::wire {

enum class HexLetters { Lower, Upper };

// The value of one hex digit of either case, -1 for any other character.
// char32_t so that UTF-16 text (the bench's) is read alike; a char above
// 0x7F converts to a value no digit has.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

// Each byte as two digits, `separator` between bytes unless it is '\0',
// into `out` as far as whole bytes fit; returns the characters written (no
// terminating zero). No allocation: the library's debug lines use it.
std::size_t WriteHex(std::span<const std::uint8_t> bytes, std::span<char> out, HexLetters letters,
                     char separator = '\0');

// Two upper-case digits a byte, no separator: "02FF".
std::string ToHex(std::span<const std::uint8_t> bytes);

// Hex digits of either case and nothing else to their value, shifted in as a
// 32-bit register takes them: the bits shifted out are lost, no digits give
// 0. Nothing when any other character is among them.
template <typename Char>
constexpr std::optional<std::uint32_t> HexDigitsValue(std::basic_string_view<Char> digits) {
    std::uint32_t value = 0;
    for (const Char c : digits) {
        const int digit = HexDigitValue(static_cast<char32_t>(c));
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// A vendor or product ID as people type one: hex digits of either case,
// with or without 0x, 0..FFFF ("5c01", "0x5C01", "005C01").
std::optional<int> ParseHexId(std::string_view text);

}  // namespace scanwire::wire
