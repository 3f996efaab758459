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

// How a reading of hex pairs ended.
enum class HexPairsEnd {
    Read,       // every digit read, in whole pairs
    BadDigit,   // a character neither a digit nor a blank, at `at`
    OddDigits,  // the last digit has no partner
    Refused,    // `take` refused a byte (no room), the pair ending at `at`
};

struct HexPairsOutcome {
    HexPairsEnd end = HexPairsEnd::Read;
    std::size_t at = 0;
};

// Hex digits of either case in pairs, each pair one byte handed to `take`
// in order (`take` returns false to stop). A character `isBlank` accepts
// is passed over, between pairs or between a pair's digits; what counts as
// blank is each reader's own. Each character is judged before its pair is
// taken.
template <typename Char, typename IsBlank, typename Take>
constexpr HexPairsOutcome ReadHexPairs(std::basic_string_view<Char> text, IsBlank isBlank, Take take) {
    int high = -1;  // the first digit of a pair still waiting for its second
    for (std::size_t at = 0; at < text.size(); ++at) {
        const Char c = text[at];
        if (isBlank(c)) continue;
        const int digit = HexDigitValue(static_cast<char32_t>(c));
        if (digit < 0) return {HexPairsEnd::BadDigit, at};
        if (high < 0) {
            high = digit;
            continue;
        }
        if (!take(static_cast<std::uint8_t>(high << 4 | digit))) return {HexPairsEnd::Refused, at};
        high = -1;
    }
    if (high >= 0) return {HexPairsEnd::OddDigits, text.size()};
    return {};
}

// A vendor or product ID as people type one: hex digits of either case,
// with or without 0x, 0..FFFF ("5c01", "0x5C01", "005C01").
std::optional<int> ParseHexId(std::string_view text);

}  // namespace scanwire::wire
