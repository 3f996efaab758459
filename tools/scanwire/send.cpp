// scanwire send: one command to the scanner.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common.h"
#include "scanwire/scanwire.h"

namespace scanwire::tool {

namespace {

constexpr Usage SendUsage{
    "send VID:PID (TEXT | --hex HEX | --file PATH)",
    "Opens the scanner and sends it one command: TEXT as its bytes (no line end\n"
    "added), HEX as hex pairs (blanks allowed), or the bytes of the file at PATH.\n"
    "A TEXT that begins with '-' goes after --.\n"
    "Exits with 1 when a report is not taken within 100 ms.\n",
};

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

int RunSend(int argc, char** argv) {
    std::optional<std::string> hex;
    std::optional<std::string> path;
    const auto parsed = ParseOptions(argc, argv, SendUsage,
                                     {{"hex", required_argument, nullptr, 'x'}, {"file", required_argument, nullptr, 'f'}},
                                     [&](int code, const char* value) {
                                         (code == 'x' ? hex : path) = value;
                                         return code == 'x' || code == 'f';
                                     });
    if (parsed.exitWith) return *parsed.exitWith;
    const auto& args = parsed.positional;
    const int sources = (hex ? 1 : 0) + (path ? 1 : 0) + (args.size() == 2 ? 1 : 0);
    if (args.empty() || args.size() > 2 || sources != 1) {
        return BadUsageExit(SendUsage, "expected VID:PID and exactly one of TEXT, --hex HEX, --file PATH");
    }
    const auto ids = ParseIds(args[0]);
    if (!ids) return BadUsageExit(SendUsage, "not VID:PID in hex: " + args[0]);

    std::vector<std::uint8_t> data;
    if (hex) {
        const auto bytes = ParseHex(*hex);
        if (!bytes) return BadUsageExit(SendUsage, "not hex pairs: " + *hex);
        data = *bytes;
    } else if (path) {
        const auto bytes = ReadFile(*path);
        if (!bytes) {
            std::perror(("scanwire: " + *path).c_str());
            return Failed;
        }
        data = *bytes;
    } else {
        data.assign(args[1].begin(), args[1].end());
    }

    ShowLibraryErrors();
    OpenScanner scanner(*ids);
    if (!scanner.IsOpen()) return Failed;
    if (!WriteUsb(data.data(), data.size())) {
        std::fprintf(stderr, "scanwire: sending %zu bytes to %s failed\n", data.size(), FormatIds(*ids).c_str());
        return Failed;
    }
    std::printf("sent %zu bytes\n", data.size());
    return Done;
}

}  // namespace scanwire::tool
