// scanwire-sim's command line: getopt_long's forms (`--opt value`,
// `--opt=value`, unambiguous abbreviations), then the common options check.
// Nothing here does I/O, so the parser can be fed any argument list.
#pragma once

#include <string>
#include <variant>

#include "scanner_options.h"

namespace scanwire::sim {

struct ProgramArguments {
    enum class Action {
        Run,      // present the scanner the options describe
        Help,     // print UsageText() and exit 0
        Version,  // print VersionText() and exit 0
    };
    Action action = Action::Run;
    VirtualScannerOptions options;
};

struct OptionsError {
    std::string text;  // one line naming the bad argument
};

// argv[0] is the program. Uses getopt_long, whose state is global: call it
// from one thread at a time.
std::variant<ProgramArguments, OptionsError> ParseOptions(int argc, const char* const* argv);

// The --help text, several lines, ending with a line end.
std::string UsageText();
// The --version line, without a line end.
std::string VersionText();

}  // namespace scanwire::sim
