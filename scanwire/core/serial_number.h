// The serial-number exchange: the library's own request to the scanner and
// the test that takes the scanner's answer out of the message stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace scanwire {

// Room for the wire form of the request, whatever its bytes: 12, plus one
// for each byte that might be doubled.
inline constexpr std::size_t SnRequestRoom = 20;

// Writes the wire form of the serial-number request into `out`; returns its
// length, 12.
std::size_t BuildSnRequest(std::span<std::uint8_t, SnRequestRoom> out);

// Offered each message by the dispatcher while a request is pending. True
// when the message is the answer: its serial number is stored, the pending
// flag cleared and the waiting caller woken; the message must then not reach
// the callback. The message itself is never changed.
bool MatchSnResponse(const std::uint8_t* message, std::uint16_t length);

}  // namespace scanwire
