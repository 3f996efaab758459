// Hex text as the simulator reads and writes it: upper-case without blanks
// in events, either case with blanks in commands; and user text as error
// lines quote it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/hex.h"
#include "wire/serial_number_frames.h"

namespace scanwire::sim {

// Events show bytes as the wire's hex unit writes them: upper case, no blanks.
using wire::ToHex;

// Digits in pairs, blanks (space, tab) allowed anywhere between digits, so
// "0102", "01 02" and "0 1 0 2" are the same two bytes. Returns the bytes
// or an error text naming the first bad character or the odd digit count.
std::variant<std::vector<std::uint8_t>, std::string> ParseHexBytes(std::string_view text);

// A serial number as `--serial` and `serial` take it: exactly 32 hex
// digits, no blanks. False, leaving `serial` alone, for anything else.
bool ParseSerialDigits(std::string_view text, wire::SerialNumber& serial);

// A character for an error message; control and non-ASCII bytes as \xNN so
// the message stays one readable line.
std::string Printable(char c);

// User text quoted for an error line: bounded, one line, readable.
std::string Quote(std::string_view text);

}  // namespace scanwire::sim
