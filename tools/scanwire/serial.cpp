// scanwire sn and scanwire status: the serial-number exchange.
#include <cstdio>

#include "common.h"

namespace scanwire::tool {

namespace {

constexpr Usage SerialUsage{
    "sn VID:PID",
    "Opens the scanner and prints its " TOOL_NUMBER_TEXT(SWS_SERIAL_NUMBER_LENGTH) "-byte serial number in hex and as text\n"
    "(bytes other than printable ASCII as '.'). Exits with 1 when it does not tell it.\n",
};

constexpr Usage StatusUsage{
    "status VID:PID",
    "Opens the scanner and asks for its serial number: prints and exits with 0\n"
    "when it answers within 500 ms, 1 when it cannot be opened or does not answer.\n",
};

// The one VID:PID argument, or the exit code to end with.
std::optional<Ids> OneScanner(int argc, char** argv, const Usage& usage, int& exitCode) {
    const auto parsed = ParseOptions(argc, argv, usage, {}, [](int, const char*) { return false; });
    if (parsed.exitWith) {
        exitCode = *parsed.exitWith;
        return std::nullopt;
    }
    const auto ids = parsed.positional.size() == 1 ? ParseIds(parsed.positional[0]) : std::nullopt;
    if (!ids) exitCode = BadUsageExit(usage, "expected one VID:PID in hex, such as F5CA:5C01");
    return ids;
}

}  // namespace

int RunSerial(int argc, char** argv) {
    int exitCode = Done;
    const auto ids = OneScanner(argc, argv, SerialUsage, exitCode);
    if (!ids) return exitCode;
    OpenScanner scanner(*ids);
    if (!scanner.IsOpen()) return Failed;
    char serial[SWS_SERIAL_NUMBER_LENGTH];
    const sws_status status = sws_serial_number(scanner.Handle(), serial);
    if (status != SWS_OK) {
        std::fprintf(stderr, "scanwire: %s did not tell its serial number%s\n", FormatIds(*ids).c_str(),
                     status == SWS_ERROR_NO_COMMAND_CHANNEL ? ": it has no serial-number exchange" : "");
        PrintFailure(FormatIds(*ids), status);
        return Failed;
    }
    std::printf("hex  %s\ntext %s\n", HexOf(serial, sizeof serial).c_str(),
                PrintableText(serial, sizeof serial).c_str());
    return Done;
}

int RunStatus(int argc, char** argv) {
    int exitCode = Done;
    const auto ids = OneScanner(argc, argv, StatusUsage, exitCode);
    if (!ids) return exitCode;
    OpenScanner scanner(*ids);
    if (!scanner.IsOpen()) return Failed;
    const sws_status status = sws_connected(scanner.Handle());
    std::printf("%s %s\n", FormatIds(*ids).c_str(), status == SWS_OK ? "answers" : "does not answer");
    if (status == SWS_OK) return Done;
    PrintFailure(FormatIds(*ids), status);
    return Failed;
}

}  // namespace scanwire::tool
