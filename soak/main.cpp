// The fault and soak suite: holds the library to its promises under abuse,
// through its seven exports, against an in-process virtual scanner.
//
//   scanwire-soak [--cycles N] [--seconds S]
//
// First N open/close cycles (1000 by default) while the scanner floods
// reports; then rounds of faults for S seconds (20 by default, each kind at
// least once): unplugs in the middle of a message, a write and a
// serial-number request; malformed reports among valid ones; serial-number
// requests while scans stream in. Prints what it measured and every broken
// promise; exits with 1 if there was one.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "soak.h"

namespace scanwire::soak {
namespace {

int Run(int cycles, int seconds) {
    SoakScanner scanner;
    OpenCloseCycles(scanner, cycles);

    std::printf("fault rounds for %d s\n", seconds);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int rounds = 0;
    do {
        UnplugMidMessage(scanner);
        UnplugMidWrite(scanner, "ok");
        UnplugMidWrite(scanner, "stall");
        UnplugMidSerialRequest(scanner);
        MalformedAmongValid(scanner, static_cast<unsigned>(rounds));
        SerialWhileStreaming(scanner);
        ++rounds;
    } while (Clock::now() < end && failures == 0);
    std::printf("  %d rounds\n", rounds);
    PrintUnplugFigures();
    std::printf("%s: %d broken promises\n", failures == 0 ? "passed" : "FAILED", failures.load());
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace scanwire::soak

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows in a log as it comes
    int cycles = 1000;
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--cycles" && value >= 0) {
            cycles = value;
        } else if (name == "--seconds" && value >= 0) {
            seconds = value;
        } else {
            std::fprintf(stderr, "usage: scanwire-soak [--cycles N] [--seconds S]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: scanwire-soak [--cycles N] [--seconds S]\n");
        return 2;
    }
    return scanwire::soak::Run(cycles, seconds);
}
