// Text in, structures out: the simulator's command lines. Nothing here does
// I/O, so the parser can be fed any bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "serial_answer.h"

namespace scanwire::sim {

// Longest packet `report` accepts; more than any declared length, so hosts
// can be fed oversized packets too.
inline constexpr std::size_t MaxRawReport = 4096;

// Longest `sleep`: a day, far beyond any script's need, and no overflow.
inline constexpr std::chrono::milliseconds MaxSleep{24 * 60 * 60 * 1000};

// How the scanner acknowledges output reports.
enum class WriteMode {
    Ok,     // takes each report and acks its full length
    Stall,  // takes none: they wait in the channel without an ack
    Short,  // takes each report but acks one byte less, and joins none
};

struct Command {
    enum class Kind {
        Nothing,  // an empty line
        Scan,     // `scan` and `scanhex`: bytes is the message
        Report,   // bytes is one raw input report packet
        Sleep,
        Plug,
        Unplug,
        Serial,  // bytes is the new 16-byte serial number
        Answer,  // answer, and pause for `answer delay`
        Writes,  // writes
        Quit,
    };
    Kind kind = Kind::Nothing;
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pause{0};  // `sleep`; how long `answer delay` holds answers back
    AnswerMode answer = AnswerMode::Normal;
    WriteMode writes = WriteMode::Ok;
};

struct CommandError {
    std::string text;
};

// One line without its line end. The command word is case-sensitive and
// ends at the first space; `scan` takes the rest of the line verbatim, so
// its text keeps inner, leading and trailing spaces and any byte values.
std::variant<Command, CommandError> ParseCommand(std::string_view line);

}  // namespace scanwire::sim
