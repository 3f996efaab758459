// scanwire-sim: presents one virtual scanner until stdin closes or says
// `quit`. Commands come on stdin one per line, events go to stdout one per
// line; scripts drive it, so every line is flushed at once.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "process_setup.h"
#include "program_options.h"
#include "virtual_scanner.h"

namespace {

using scanwire::sim::OptionsError;
using scanwire::sim::PresentedThrough;
using scanwire::sim::ProgramArguments;
using scanwire::sim::VirtualScanner;

constexpr char ProgramName[] = "scanwire-sim";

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

namespace {

int Run(int argc, char** argv) {
    scanwire::sim::PrepareStandardStreams();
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
    const PresentedThrough through = arguments.options.through;
    VirtualScanner scanner(std::move(arguments.options), PrintEvent);
    scanwire::sim::CleanUpAtExit(scanner.Path(), through);
    Serve(scanner);
    return 0;
}

}  // namespace

// Whatever fails, from the options on (no memory for them, a scanner that
// cannot be presented), ends the program with its reason, never uncaught.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        PrintError(e.what());
        return 1;
    }
}
