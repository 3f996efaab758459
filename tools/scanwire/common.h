// What the commands of the scanwire program share: exit codes, IDs and hex
// text, option parsing with --help, and the open scanner. The commands read
// the library through the scanner API's public header alone.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanwire/scanwire_scanners.h"

namespace scanwire::tool {

// A number of the library's header as text, for usage texts that quote it.
#define TOOL_NUMBER_TEXT(number) TOOL_DIGITS_OF(number)
#define TOOL_DIGITS_OF(number) #number

enum Exit : int { Done = 0, Failed = 1, BadUsage = 2 };

struct Ids {
    int vid = 0;
    int pid = 0;
};

// "VID:PID", each an ID as people type one: hex digits of either case, with
// or without 0x, 0..FFFF ("5c01", "0x5C01", "005C01").
std::optional<Ids> ParseIds(std::string_view text);
std::string FormatIds(Ids ids);  // F5CA:5C01

std::string HexOf(const void* data, std::size_t length);  // upper-case pairs, no blanks
// Hex pairs, blanks allowed between them; empty on anything else.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);
// Printable ASCII as it is, other bytes as '.'.
std::string PrintableText(const void* data, std::size_t length);

// One command's usage: the line after "usage: scanwire " and what it does.
struct Usage {
    const char* synopsis;
    const char* description;
};
void PrintUsage(const Usage& usage, bool toStdout);

// Reads the options of one command (argv[0] is the command's name) with
// getopt_long; --help is added. `onOption` returns false for a bad value.
// Returns the positional arguments, or the exit code to end with.
struct Parsed {
    std::vector<std::string> positional;
    std::optional<int> exitWith;
};
template <typename OnOption>
Parsed ParseOptions(int argc, char** argv, const Usage& usage, std::vector<option> options, OnOption onOption);

// The exit code for a bad command line, after one line on stderr.
int BadUsageExit(const Usage& usage, const std::string& why);

// getopt_long knows each long option by this code plus its index, past any
// character, so that optopt tells a long option from a short one.
inline constexpr int FirstLongOptionCode = 256;
// After getopt_long returned '?' or ':' for `options` (as the command gave
// them), what was wrong, naming the option.
std::string WrongOption(char** argv, const std::vector<option>& options);

// One line on stderr for a call that failed: "scanwire: WHAT: " and the
// status's text, then the library's detailed reason when it gives one.
void PrintFailure(const std::string& what, sws_status status);

// A scanner opened by its IDs, for one command; closed on scope exit. It
// takes no events: the commands that open it by IDs only ask it things.
class OpenScanner {
public:
    // Says why on stderr when it cannot be opened.
    explicit OpenScanner(Ids ids);
    ~OpenScanner();
    OpenScanner(const OpenScanner&) = delete;
    OpenScanner& operator=(const OpenScanner&) = delete;
    bool IsOpen() const { return handle_ != 0; }
    sws_scanner Handle() const { return handle_; }

private:
    sws_scanner handle_ = 0;
};

int RunList(int argc, char** argv);
int RunWatch(int argc, char** argv);
int RunSerial(int argc, char** argv);
int RunStatus(int argc, char** argv);
int RunSend(int argc, char** argv);

template <typename OnOption>
Parsed ParseOptions(int argc, char** argv, const Usage& usage, std::vector<option> options, OnOption onOption) {
    options.push_back({"help", no_argument, nullptr, 'h'});
    std::vector<option> coded;
    for (std::size_t i = 0; i < options.size(); ++i) {
        coded.push_back({options[i].name, options[i].has_arg, nullptr, FirstLongOptionCode + static_cast<int>(i)});
    }
    coded.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 0;  // getopt_long starts afresh
    Parsed parsed;
    for (;;) {
        // The leading ':' makes a missing value ':', told apart from '?'.
        const int code = getopt_long(argc, argv, ":h", coded.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            parsed.exitWith = BadUsageExit(usage, WrongOption(argv, options));
            return parsed;
        }
        const int index = code - FirstLongOptionCode;
        const int given = index >= 0 ? options[static_cast<std::size_t>(index)].val : code;
        if (given == 'h') {
            PrintUsage(usage, true);
            parsed.exitWith = Done;
            return parsed;
        }
        if (!onOption(given, optarg)) {
            parsed.exitWith =
                BadUsageExit(usage, std::string("bad value for --") + options[static_cast<std::size_t>(index)].name +
                                        ": " + (optarg ? optarg : ""));
            return parsed;
        }
    }
    for (int i = optind; i < argc; ++i) parsed.positional.emplace_back(argv[i]);
    return parsed;
}

}  // namespace scanwire::tool
