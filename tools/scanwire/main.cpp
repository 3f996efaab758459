// scanwire: lists the attached scanners, watches their messages, reads a
// scanner's serial number and sends it commands, from a shell, through the
// scanner API.
#include <cstdio>
#include <cstring>
#include <exception>

#include "common.h"
#include "program_setup.h"

namespace {

constexpr const char* TopUsage =
    "usage: scanwire COMMAND [OPTIONS]\n"
    "  list [VID:PID]           every attached scanner: IDs, protocol, access, path, names\n"
    "  watch VID:PID|PATH...    print each message of the scanners until Ctrl-C\n"
    "  sn VID:PID               the serial number, in hex and as text\n"
    "  status VID:PID           exit 0 when the scanner answers, 1 when not\n"
    "  send VID:PID TEXT|--hex HEX|--file PATH\n"
    "IDs are hex (F5CA:5C01). `scanwire COMMAND --help` tells more.\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

}  // namespace

int main(int programArgc, char** programArgv) {
    using namespace scanwire::tool;
    const ProgramSetup setup(programArgc, programArgv);
    const int argc = setup.argc();
    char** const argv = setup.argv();
    if (argc < 2) {
        std::fputs(TopUsage, stderr);
        return BadUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
        std::fputs(TopUsage, stdout);
        return Done;
    }
    struct Entry {
        const char* name;
        int (*run)(int, char**);
    };
    static constexpr Entry commands[] = {
        {"list", RunList}, {"watch", RunWatch}, {"sn", RunSerial}, {"status", RunStatus}, {"send", RunSend},
    };
    for (const auto& entry : commands) {
        if (std::strcmp(command, entry.name) != 0) continue;
        // What a command did not foresee (memory running out) still ends
        // in one line, the scanner closed on the way.
        try {
            return entry.run(argc - 1, argv + 1);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "scanwire: %s failed: %s\n", command, error.what());
            return Failed;
        }
    }
    std::fprintf(stderr, "scanwire: unknown command: %s\n", command);
    std::fputs(TopUsage, stderr);
    return BadUsage;
}
