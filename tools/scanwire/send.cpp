// scanwire send: one command to the scanner.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common.h"
#include "open_file.h"

namespace scanwire::tool {

namespace {

constexpr Usage SendUsage{
    "send VID:PID (TEXT | --hex HEX | --file PATH)",
    "Opens the scanner and sends it one command: TEXT as its bytes (no line end\n"
    "added), HEX as hex pairs (blanks allowed), or the bytes of the file at PATH.\n"
    "A TEXT that begins with '-' goes after --.\n"
    "Exits with 1 when a report is not taken within 100 ms.\n",
};

// The file's bytes; empty, with `why` set, when it cannot be read (a
// directory opens but does not read).
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path, std::string& why) {
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Close> file(OpenForReading(path));
    std::vector<std::uint8_t> bytes;
    if (file) {
        std::uint8_t chunk[1 << 16];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        if (!std::ferror(file.get())) return bytes;
    }
    why = std::strerror(errno);
    return std::nullopt;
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
        std::string why;
        const auto bytes = ReadFile(*path, why);
        if (!bytes) {
            std::fprintf(stderr, "scanwire: %s: %s\n", path->c_str(), why.c_str());
            return Failed;
        }
        data = *bytes;
    } else {
        data.assign(args[1].begin(), args[1].end());
    }

    OpenScanner scanner(*ids);
    if (!scanner.IsOpen()) return Failed;
    const sws_status status = sws_write(scanner.Handle(), data.data(), data.size());
    if (status != SWS_OK) {
        std::fprintf(stderr, "scanwire: sending %zu bytes to %s failed%s\n", data.size(), FormatIds(*ids).c_str(),
                     status == SWS_ERROR_NO_COMMAND_CHANNEL ? ": it has no command channel" : "");
        PrintFailure(FormatIds(*ids), status);
        return Failed;
    }
    std::printf("sent %zu bytes\n", data.size());
    return Done;
}

}  // namespace scanwire::tool
