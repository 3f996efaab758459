// What the commands of the scanwire program share: exit codes, IDs and hex
// text, option parsing with --help, and the open scanner.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanwire::tool {

enum Exit : int { Done = 0, Failed = 1, BadUsage = 2 };

struct Ids {
    int vid = 0;
    int pid = 0;
};

// "VID:PID", each 1 to 4 hex digits with or without 0x.
std::optional<Ids> ParseIds(std::string_view text);
// vid_xxxx&pid_xxxx or VID_XXXX&PID_XXXX inside an interface path.
std::optional<Ids> IdsInPath(std::string_view path);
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

// The device the process has open through the library; closed on scope exit.
class OpenScanner {
public:
    explicit OpenScanner(Ids ids);
    ~OpenScanner();
    OpenScanner(const OpenScanner&) = delete;
    OpenScanner& operator=(const OpenScanner&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

// Makes the library report failures on stderr unless SCANWIRE_LOG says otherwise.
void ShowLibraryErrors();

int RunList(int argc, char** argv);
int RunWatch(int argc, char** argv);
int RunSerial(int argc, char** argv);
int RunStatus(int argc, char** argv);
int RunSend(int argc, char** argv);

template <typename OnOption>
Parsed ParseOptions(int argc, char** argv, const Usage& usage, std::vector<option> options, OnOption onOption) {
    const std::string shortOptions = "h";
    options.push_back({"help", no_argument, nullptr, 'h'});
    options.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 0;  // getopt_long starts afresh
    Parsed parsed;
    for (;;) {
        const int index = optind ? optind : 1;
        const int code = getopt_long(argc, argv, shortOptions.c_str(), options.data(), nullptr);
        if (code == -1) break;
        if (code == 'h') {
            PrintUsage(usage, true);
            parsed.exitWith = Done;
            return parsed;
        }
        if (code == '?' || code == ':') {
            const char* given = index < argc ? argv[index] : "?";
            parsed.exitWith = BadUsageExit(usage, std::string("unknown option or missing value: ") + given);
            return parsed;
        }
        if (!onOption(code, optarg)) {
            parsed.exitWith = BadUsageExit(usage, std::string("bad value for an option: ") + (optarg ? optarg : ""));
            return parsed;
        }
    }
    for (int i = optind; i < argc; ++i) parsed.positional.emplace_back(argv[i]);
    return parsed;
}

}  // namespace scanwire::tool
