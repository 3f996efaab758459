/*
 * Turns bytes into hex digits and typed IDs into numbers; ToHex sizes a string for WriteHex to
 * fill, and ParseHexId strips and bounds the text before HexDigitsValue reads it.
 */
#include "wire/hex.h"

namespace scanwire::wire {

std::size_t WriteHex(std::span<const std::uint8_t> bytes, std::span<char> out, HexLetters letters, char separator) {
    const char* digits = letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool separated = i > 0 && separator != '\0';
        // A separator and its two digits go in together or not at all: with ':' and room for 7
        // characters, two bytes take 5 and the third, needing 8, is left out.
        if (at + (separated ? 3 : 2) > out.size()) break;
        if (separated) out[at++] = separator;
        out[at++] = digits[bytes[i] >> 4];
        out[at++] = digits[bytes[i] & 0x0F];
    }
    return at;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string text(2 * bytes.size(), '\0');
    WriteHex(bytes, text, HexLetters::Upper);
    return text;
}

std::optional<int> ParseHexId(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // HexDigitsValue gives 0 for no digits, so a bare "0x" would otherwise pass as ID 0.
    if (text.empty()) return std::nullopt;
    // Leading zeros add nothing: "005C01" is 5C01. More than four digits
    // after them are too many.
    const auto significant = text.find_first_not_of('0');
    if (significant != std::string_view::npos && text.size() - significant > 4) return std::nullopt;
    const auto value = HexDigitsValue(text);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace scanwire::wire
