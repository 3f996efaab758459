#include "common.h"

#include <cctype>
#include <cstdio>
#include <cstdint>

#include "wire/hex.h"

namespace scanwire::tool {

namespace {

// The handler of a scanner opened only to be asked things.
void SWS_CALL IgnoreEvent(void*, const sws_event*) {}

}  // namespace

std::optional<Ids> ParseIds(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto vid = wire::ParseHexId(text.substr(0, colon));
    const auto pid = wire::ParseHexId(text.substr(colon + 1));
    if (!vid || !pid) return std::nullopt;
    return Ids{*vid, *pid};
}

std::string FormatIds(Ids ids) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", ids.vid & 0xFFFF, ids.pid & 0xFFFF);
    return text;
}

std::string HexOf(const void* data, std::size_t length) {
    return wire::ToHex({static_cast<const std::uint8_t*>(data), length});
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto end = wire::ReadHexPairs(text, isBlank, [&bytes](std::uint8_t byte) {
        bytes.push_back(byte);
        return true;
    });
    if (end.end != wire::HexPairsEnd::Read) return std::nullopt;
    return bytes;
}

std::string PrintableText(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    return text;
}

void PrintUsage(const Usage& usage, bool toStdout) {
    FILE* to = toStdout ? stdout : stderr;
    std::fprintf(to, "usage: scanwire %s\n", usage.synopsis);
    if (toStdout) std::fprintf(to, "%s", usage.description);
}

int BadUsageExit(const Usage& usage, const std::string& why) {
    std::fprintf(stderr, "scanwire: %s\n", why.c_str());
    PrintUsage(usage, false);
    return BadUsage;
}

std::string WrongOption(char** argv, const std::vector<option>& options) {
    if (optopt >= FirstLongOptionCode) {
        // Told by the option, not by the code: getopt_long answers a value
        // given to an option that takes none with '?' in glibc, ':' in mingw-w64.
        const option& named = options[static_cast<std::size_t>(optopt - FirstLongOptionCode)];
        const std::string name = std::string("--") + named.name;
        return named.has_arg == no_argument ? name + " takes no value" : "missing value for " + name;
    }
    if (optopt != 0) return std::string("unknown option: -") + static_cast<char>(optopt);
    // A word that names no long option, or more than one: getopt_long has
    // just passed it (it reorders argv, so only optind finds it).
    std::string_view word = argv[optind - 1];
    word = word.substr(0, word.find('='));
    int matches = 0;
    for (const auto& known : options) {
        if (std::string_view(known.name).starts_with(word.substr(2))) ++matches;
    }
    return std::string(matches > 1 ? "ambiguous option: " : "unknown option: ") + std::string(word);
}

void PrintFailure(const std::string& what, sws_status status) {
    const std::string detail = sws_last_failure();
    std::fprintf(stderr, "scanwire: %s: %s%s%s\n", what.c_str(), sws_status_text(status), detail.empty() ? "" : ": ",
                 detail.c_str());
}

OpenScanner::OpenScanner(Ids ids) {
    const sws_status status = sws_open_ids(ids.vid, ids.pid, IgnoreEvent, nullptr, &handle_);
    if (status == SWS_OK) return;
    handle_ = 0;
    const std::string detail = sws_last_failure();
    std::fprintf(stderr, "scanwire: no scanner %s could be opened: %s%s%s\n", FormatIds(ids).c_str(),
                 sws_status_text(status), detail.empty() ? "" : ": ", detail.c_str());
    std::fprintf(stderr, "scanwire: `scanwire list` shows what is present and who may open it\n");
}

OpenScanner::~OpenScanner() {
    if (handle_ != 0) sws_close(handle_);
}

}  // namespace scanwire::tool
