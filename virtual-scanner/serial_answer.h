// The scanner's side of the serial-number exchange: telling a request from
// other commands and building the answer, right or wrong on purpose so that
// hosts can be tested against faulty devices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/serial_number_frames.h"

namespace scanwire::sim {

enum class AnswerMode {
    Normal,
    None,          // no answer at all
    BadCrc,        // the CRC's low byte inverted
    WrongCommand,  // A1 A3 B6 82 instead of A1 A3 B6 81
    Data15,        // the serial's first 15 bytes only, framed consistently
    Data17,        // the serial and one extra byte, framed consistently
    Length23,      // length field 23, CRC computed over it: only the length lies
};

// The answer as it goes on the wire, DLE-stuffed; nullopt for None.
std::optional<std::vector<std::uint8_t>> BuildSerialAnswer(const wire::SerialNumber& serial, AnswerMode mode);

}  // namespace scanwire::sim
