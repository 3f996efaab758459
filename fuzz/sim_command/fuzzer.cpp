// The virtual scanner's command parser on any line, and its option parser
// on any argument list (the input cut at zero bytes): whatever is accepted
// lies within the limits the scanner relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "program_options.h"
#include "fuzz_input.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"

namespace {

using namespace scanwire::sim;
using scanwire::fuzz::Require;

void CheckCommand(std::string_view line) {
    const auto parsed = ParseCommand(line);
    const auto* command = std::get_if<Command>(&parsed);
    if (command == nullptr) {
        Require(!std::get<CommandError>(parsed).text.empty(), "an error without a text");
        return;
    }
    Require(command->pause.count() >= 0 && command->pause <= MaxSleep, "a pause beyond its limit");
    switch (command->kind) {
        case Command::Kind::Report:
            Require(!command->bytes.empty() && command->bytes.size() <= MaxRawReport, "a report of impossible size");
            break;
        case Command::Kind::Serial: Require(command->bytes.size() == 16, "a serial number not 16 bytes"); break;
        case Command::Kind::Scan: Require(command->bytes.size() <= line.size(), "a message longer than its line"); break;
        default: break;
    }
}

void CheckOptions(std::string_view text) {
    std::vector<std::string> words{"scanwire-sim"};
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string_view::npos; start = end + 1) {
        words.emplace_back(text.substr(start, end - start));
    }
    words.emplace_back(text.substr(start));
    std::vector<const char*> argv;
    for (const auto& word : words) argv.push_back(word.c_str());

    const auto parsed = ParseOptions(static_cast<int>(argv.size()), argv.data());
    const auto* arguments = std::get_if<ProgramArguments>(&parsed);
    // --help and --version end the parse where they stand: what came before
    // them is never presented, nor checked.
    if (arguments == nullptr || arguments->action != ProgramArguments::Action::Run) return;
    const auto* options = &arguments->options;
    Require(options->vendorId <= 0xFFFF && options->productId <= 0xFFFF, "an ID beyond 16 bits");
    Require(!CheckOptions(*options), "accepted options the scanner would refuse");
    for (unsigned length : {options->inputLength, options->outputLength}) {
        Require(length >= scanwire::wire::MinDeclaredReportLength && length <= scanwire::wire::MaxDeclaredReportLength, "a report length beyond its limits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckCommand(text);
    CheckOptions(text);
    return 0;
}
