#include "command.h"

#include <charconv>
#include <algorithm>

#include "hex.h"

namespace scanwire::sim {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::variant<Command, CommandError> ParseHexArgument(std::string_view word, std::string_view argument,
                                                     Command::Kind kind) {
    auto parsed = ParseHexBytes(argument);
    if (auto* error = std::get_if<std::string>(&parsed)) return CommandError{std::string(word) + ": " + *error};
    Command command{kind, std::move(std::get<std::vector<std::uint8_t>>(parsed)), {}};
    if (kind == Command::Kind::Report) {
        if (command.bytes.empty()) return CommandError{"report: no bytes"};
        if (command.bytes.size() > MaxRawReport) {
            return CommandError{"report: " + std::to_string(command.bytes.size()) + " bytes, at most " +
                                std::to_string(MaxRawReport)};
        }
    }
    return command;
}

// Milliseconds as `sleep` takes them: decimal, 0..MaxSleep. `what` starts
// the error text.
std::variant<std::chrono::milliseconds, CommandError> ParseMilliseconds(std::string_view what,
                                                                        std::string_view argument) {
    const std::string_view digits = TrimBlanks(argument);
    if (digits.empty()) return CommandError{std::string(what) + ": missing milliseconds"};
    unsigned long long ms = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    const bool allDigits = end == digits.data() + digits.size();
    if (allDigits && (ec == std::errc::result_out_of_range ||
                      (ec == std::errc() && ms > static_cast<unsigned long long>(MaxSleep.count())))) {
        return CommandError{std::string(what) + ": " + Quote(digits) + " is more than " +
                            std::to_string(MaxSleep.count()) + " ms"};
    }
    if (ec != std::errc() || !allDigits) {
        return CommandError{std::string(what) + ": " + Quote(digits) + " is not a number of milliseconds"};
    }
    return std::chrono::milliseconds(ms);
}

std::variant<Command, CommandError> ParseSleep(std::string_view argument) {
    auto parsed = ParseMilliseconds("sleep", argument);
    if (auto* error = std::get_if<CommandError>(&parsed)) return std::move(*error);
    return Command{Command::Kind::Sleep, {}, std::get<std::chrono::milliseconds>(parsed)};
}

std::variant<Command, CommandError> ParseBare(std::string_view word, std::string_view argument,
                                              Command::Kind kind) {
    if (!TrimBlanks(argument).empty()) return CommandError{std::string(word) + " takes no argument"};
    return Command{kind, {}, {}};
}

std::variant<Command, CommandError> ParseSerialCommand(std::string_view argument) {
    const std::string_view digits = TrimBlanks(argument);
    if (digits.empty()) return CommandError{"serial: missing 32 hex digits"};
    wire::SerialNumber serial{};
    if (!ParseSerialDigits(digits, serial)) return CommandError{"serial: " + Quote(digits) + " is not 32 hex digits"};
    return Command{Command::Kind::Serial, {serial.begin(), serial.end()}, {}};
}

template <typename Mode>
struct NamedMode {
    std::string_view name;
    Mode mode;
};

template <typename Mode>
struct ModeWord {
    Mode mode;
    std::string_view name;
    std::string_view rest;  // what follows the word, without blanks around it
};

// The first word of `argument`, looked up in `modes`.
template <typename Mode, std::size_t N>
std::variant<ModeWord<Mode>, CommandError> ParseMode(std::string_view what, std::string_view argument,
                                                     const NamedMode<Mode> (&modes)[N]) {
    const std::string_view text = TrimBlanks(argument);
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    if (word.empty()) return CommandError{std::string(what) + ": missing mode"};
    for (const auto& [name, mode] : modes) {
        if (name == word) return ModeWord<Mode>{mode, name, TrimBlanks(text.substr(word.size()))};
    }
    return CommandError{std::string(what) + ": unknown mode " + Quote(word)};
}

CommandError TakesNoArgument(std::string_view what, std::string_view mode) {
    return CommandError{std::string(what) + ": " + std::string(mode) + " takes no argument"};
}

std::variant<Command, CommandError> ParseAnswer(std::string_view argument) {
    // A delayed answer is the normal one, only later.
    static constexpr NamedMode<AnswerMode> modes[] = {
        {"normal", AnswerMode::Normal}, {"none", AnswerMode::None},
        {"bad-crc", AnswerMode::BadCrc}, {"wrong-command", AnswerMode::WrongCommand},
        {"data15", AnswerMode::Data15}, {"data17", AnswerMode::Data17},
        {"length23", AnswerMode::Length23}, {"delay", AnswerMode::Normal},
    };
    auto parsed = ParseMode("answer", argument, modes);
    if (auto* error = std::get_if<CommandError>(&parsed)) return std::move(*error);
    const auto& word = std::get<ModeWord<AnswerMode>>(parsed);
    Command command{Command::Kind::Answer, {}, {}};
    command.answer = word.mode;
    if (word.name == "delay") {
        auto delay = ParseMilliseconds("answer delay", word.rest);
        if (auto* error = std::get_if<CommandError>(&delay)) return std::move(*error);
        command.pause = std::get<std::chrono::milliseconds>(delay);
    } else if (!word.rest.empty()) {
        return TakesNoArgument("answer", word.name);
    }
    return command;
}

std::variant<Command, CommandError> ParseWrites(std::string_view argument) {
    static constexpr NamedMode<WriteMode> modes[] = {
        {"ok", WriteMode::Ok}, {"stall", WriteMode::Stall}, {"short", WriteMode::Short}};
    auto parsed = ParseMode("writes", argument, modes);
    if (auto* error = std::get_if<CommandError>(&parsed)) return std::move(*error);
    const auto& word = std::get<ModeWord<WriteMode>>(parsed);
    if (!word.rest.empty()) return TakesNoArgument("writes", word.name);
    Command command{Command::Kind::Writes, {}, {}};
    command.writes = word.mode;
    return command;
}

}  // namespace

std::variant<Command, CommandError> ParseCommand(std::string_view line) {
    if (line.empty()) return Command{};
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view argument = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

    using Kind = Command::Kind;
    if (word == "scan") return Command{Kind::Scan, {argument.begin(), argument.end()}, {}};
    if (word == "scanhex") return ParseHexArgument(word, argument, Kind::Scan);
    if (word == "report") return ParseHexArgument(word, argument, Kind::Report);
    if (word == "sleep") return ParseSleep(argument);
    if (word == "plug") return ParseBare(word, argument, Kind::Plug);
    if (word == "unplug") return ParseBare(word, argument, Kind::Unplug);
    if (word == "serial") return ParseSerialCommand(argument);
    if (word == "answer") return ParseAnswer(argument);
    if (word == "writes") return ParseWrites(argument);
    if (word == "quit") return ParseBare(word, argument, Kind::Quit);
    return CommandError{"unknown command " + Quote(word)};
}

}  // namespace scanwire::sim
