#include "hex.h"

#include <algorithm>
#include <cstdio>

namespace scanwire::sim {

std::variant<std::vector<std::uint8_t>, std::string> ParseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    const auto outcome = wire::ReadHexPairs(
        text, [](char c) { return c == ' ' || c == '\t'; },
        [&](std::uint8_t byte) {
            bytes.push_back(byte);
            return true;
        });
    if (outcome.end == wire::HexPairsEnd::BadDigit) return "bad hex digit '" + Printable(text[outcome.at]) + "'";
    if (outcome.end == wire::HexPairsEnd::OddDigits) return std::string("odd number of hex digits");
    return bytes;
}

std::string Printable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, c);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
}

bool ParseSerialDigits(std::string_view text, wire::SerialNumber& serial) {
    if (text.size() != serial.size() * 2 || text.find_first_of(" \t") != std::string_view::npos) return false;
    auto parsed = ParseHexBytes(text);
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&parsed);
    if (bytes == nullptr) return false;
    std::copy(bytes->begin(), bytes->end(), serial.begin());
    return true;
}

std::string Quote(std::string_view text) {
    constexpr std::size_t limit = 40;
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) quoted += Printable(text[i]);
    if (text.size() > limit) quoted += "...";
    return quoted + "'";
}

}  // namespace scanwire::sim
