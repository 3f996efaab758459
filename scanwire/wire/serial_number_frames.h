// The serial-number exchange on the wire: the request a host sends as a
// command and the answer the scanner sends back as a message, both DLE
// frames. The library builds requests and takes answers; the virtual
// scanner recognises requests and builds answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scanwire/scanwire.h"
#include "wire/dle_frame.h"

namespace scanwire::wire {

inline constexpr CommandBytes SnRequestCommand{0xA3, 0xA1, 0xB6, 0x01};
inline constexpr CommandBytes SnAnswerCommand{0xA1, 0xA3, 0xB6, 0x81};
inline constexpr std::size_t SerialNumberLength = SCANWIRE_SERIAL_NUMBER_LENGTH;
using SerialNumber = std::array<std::uint8_t, SerialNumberLength>;

// Room for the wire form of the request, whatever its bytes: 12, plus one
// for each byte that might be doubled.
inline constexpr std::size_t SnRequestRoom = 20;

// An answer longer than this cannot be one: the stuffed answer is at most 52.
inline constexpr std::size_t LongestAnswerMessage = 64;

// Writes the wire form of the serial-number request into `out`; returns its
// length, 12.
std::size_t BuildSnRequest(std::span<std::uint8_t, SnRequestRoom> out);

// True when a joined command is a request for the serial number: a DLE
// frame with sound markers, length and CRC carrying the request command.
bool IsSnRequest(std::span<const std::uint8_t> command);

// The serial number a message carries when it is an acceptable answer,
// pointing into `scratch`; empty otherwise. The CRC, the answer command and
// the frame's true length decide: the length field need only fit inside the
// frame (any value up to 22 passes) and the byte after the first DLE is not
// looked at, so an answer whose CRC holds is not refused over a count or a
// marker that the frame's own bounds already settle.
std::optional<std::span<const std::uint8_t>> SerialFromAnswer(
    std::span<const std::uint8_t> message, std::span<std::uint8_t, LongestAnswerMessage> scratch);

// The wire form of the answer carrying `data` under `command`: a scanner's
// answer is SnAnswerCommand with the 16-byte serial number.
std::vector<std::uint8_t> BuildSnAnswer(std::span<const std::uint8_t> data,
                                        const CommandBytes& command = SnAnswerCommand);

}  // namespace scanwire::wire
