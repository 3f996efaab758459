// scanwire-sim: presents one virtual scanner until stdin closes or says
// `quit`. Commands come on stdin one per line, events go to stdout one per
// line; scripts drive it, so every line is flushed at once.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "program_options.h"
#include "virtual_scanner.h"

namespace {

using scanwire::sim::OptionsError;
using scanwire::sim::PresentedThrough;
using scanwire::sim::ProgramArguments;
using scanwire::sim::VirtualScanner;

constexpr char ProgramName[] = "scanwire-sim";

#if !defined(_WIN32)
// A script that kills the simulator must not leave a socket behind that
// discovery would keep finding and failing to open.
char socketPathForSignals[256];

extern "C" void RemoveSocketAndDie(int signal) {
    ::unlink(socketPathForSignals);
    ::raise(signal);  // the handler was reset: this one terminates
}

void RemoveSocketOnSignals(const std::string& path) {
    if (path.size() >= sizeof socketPathForSignals) return;
    std::memcpy(socketPathForSignals, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveSocketAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
#endif

void PrintEvent(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, text.c_str());
    std::fflush(stderr);
}

// Carries out stdin's commands until it ends or says quit.
void Serve(VirtualScanner& scanner) {
    std::string line;
    while (!scanner.Finished() && std::getline(std::cin, line)) {
        const std::string error = scanner.Execute(line);
        if (!error.empty()) PrintError(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Lines end in '\n' alone, as on Linux: scripts read them alike.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
    auto parsed = scanwire::sim::ParseOptions(argc, argv);
    if (auto* error = std::get_if<OptionsError>(&parsed)) {
        PrintError(error->text + " (--help lists the options)");
        return 2;
    }
    auto& arguments = std::get<ProgramArguments>(parsed);
    if (arguments.action != ProgramArguments::Action::Run) {
        const std::string text = arguments.action == ProgramArguments::Action::Help
                                     ? scanwire::sim::UsageText()
                                     : scanwire::sim::VersionText() + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
#if !defined(_WIN32)
    // Sockets send with MSG_NOSIGNAL; this covers a reader that left stdout.
    ::signal(SIGPIPE, SIG_IGN);
#endif

    try {
#if defined(_WIN32)
        // The marker is deleted when its handle closes, however the process
        // ends, and the pipes go with the process: nothing to clean up.
        VirtualScanner scanner(std::move(arguments.options), PrintEvent);
#else
        const bool throughSocket = arguments.options.through == PresentedThrough::Socket;
        VirtualScanner scanner(std::move(arguments.options), PrintEvent);
        // The kernel removes a uhid device when our /dev/uhid descriptor
        // closes, however the process ends: only a socket needs cleaning up.
        if (throughSocket) RemoveSocketOnSignals(scanner.Path());
#endif
        Serve(scanner);
    } catch (const std::exception& e) {
        PrintError(e.what());
        return 1;
    }
    return 0;
}
