// scanwire watch: one line per message until Ctrl-C (or --count messages).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "scanwire/scanwire.h"

namespace scanwire::tool {

namespace {

constexpr Usage WatchUsage{
    "watch VID:PID [--text|--hex] [--json] [--timeout MS] [--count N]",
    "Opens the scanner and prints one line per message: the time, the length in\n"
    "bytes, the status (complete or incomplete) and the data, until Ctrl-C (or\n"
    "SIGTERM) closes the scanner.\n"
    "  --text        the data as text (default): UTF-8 as it is, control characters\n"
    "                and bytes of other data than UTF-8 as '.'\n"
    "  --hex         the data in hex\n"
    "  --json        one JSON object per line: time (UTC), length, status, hex and,\n"
    "                when the data is UTF-8, text\n"
    "  --timeout MS  the receive time-out, 50..5000 ms: how long a message may wait\n"
    "                for its next fragment (100 by default)\n"
    "  --count N     stop after N messages\n",
};

enum class Format { Text, Hex, Json };

// Set before the scanner opens, read by the callback on the library's thread.
Format format = Format::Text;
long remaining = -1;  // messages until the stop; negative: no limit
std::atomic<long> seen{0};

std::string Now(bool utcIso) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    char text[40];
    if (utcIso) {
        ::gmtime_r(&now.tv_sec, &parts);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    } else {
        ::localtime_r(&now.tv_sec, &parts);
        std::strftime(text, sizeof text, "%H:%M:%S", &parts);
    }
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03ld", now.tv_nsec / 1000000);
    return std::string(text) + millis + (utcIso ? "Z" : "");
}

bool IsUtf8(const unsigned char* bytes, int length) {
    for (int i = 0; i < length;) {
        const unsigned char lead = bytes[i];
        const int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        if (more < 0 || i + more >= length) return false;
        for (int k = 1; k <= more; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += 1 + more;
    }
    return true;
}

std::string JsonString(const unsigned char* bytes, int length) {
    std::string text = "\"";
    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

// UTF-8 as it is, but control characters; other data as printable ASCII.
std::string ShownText(const unsigned char* bytes, int length) {
    if (!IsUtf8(bytes, length)) return PrintableText(bytes, static_cast<std::size_t>(length));
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
    }
    return text;
}

int PrintMessage(const char* data, int length, unsigned char status) {
    const char* state = status == SCANWIRE_MESSAGE_COMPLETE ? "complete" : "incomplete";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (format == Format::Json) {
        std::string line = "{\"time\":\"" + Now(true) + "\",\"length\":" + std::to_string(length) +
                           ",\"status\":\"" + state + "\",\"hex\":\"" + HexOf(data, static_cast<std::size_t>(length)) + "\"";
        if (IsUtf8(bytes, length)) line += ",\"text\":" + JsonString(bytes, length);
        std::printf("%s}\n", line.c_str());
    } else {
        const std::string shown = format == Format::Hex ? HexOf(data, static_cast<std::size_t>(length))
                                                        : ShownText(bytes, length);
        std::printf("%s %5d %-10s %s\n", Now(false).c_str(), length, state, shown.c_str());
    }
    std::fflush(stdout);
    // The main thread waits for this signal and closes the scanner; the
    // callback itself may not.
    if (remaining > 0 && seen.fetch_add(1) + 1 == remaining) ::kill(::getpid(), SIGUSR1);
    return 0;
}

void Ignore(int) {}

}  // namespace

int RunWatch(int argc, char** argv) {
    int receiveTimeout = 0;
    const auto parsed = ParseOptions(
        argc, argv, WatchUsage,
        {{"text", no_argument, nullptr, 't'},
         {"hex", no_argument, nullptr, 'x'},
         {"json", no_argument, nullptr, 'j'},
         {"timeout", required_argument, nullptr, 'T'},
         {"count", required_argument, nullptr, 'c'}},
        [&](int code, const char* value) {
            char* end = nullptr;
            switch (code) {
                case 't': format = Format::Text; return true;
                case 'x': format = Format::Hex; return true;
                case 'j': format = Format::Json; return true;
                case 'T':
                    receiveTimeout = static_cast<int>(std::strtol(value, &end, 10));
                    return *value != '\0' && *end == '\0' && receiveTimeout >= 50 && receiveTimeout <= 5000;
                case 'c':
                    remaining = std::strtol(value, &end, 10);
                    return *value != '\0' && *end == '\0' && remaining > 0;
            }
            return false;
        });
    if (parsed.exitWith) return *parsed.exitWith;
    if (parsed.positional.size() != 1) return BadUsageExit(WatchUsage, "watch takes one VID:PID");
    const auto ids = ParseIds(parsed.positional[0]);
    if (!ids) return BadUsageExit(WatchUsage, "not VID:PID in hex: " + parsed.positional[0]);

    // The signals are taken by sigwait on this thread, never by a handler:
    // closing the scanner happens here, in ordinary code. They are blocked
    // before the open, so the library's threads inherit the mask. A handler
    // that does nothing keeps them from being ignored (background jobs of a
    // shell ignore SIGINT).
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1}) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    ShowLibraryErrors();
    OpenScanner scanner(*ids);
    if (!scanner.IsOpen()) return Failed;
    if (receiveTimeout != 0) SetReceiveTimeOut(receiveTimeout);
    SetCallback(PrintMessage);
    std::fprintf(stderr, "watching %s; Ctrl-C ends\n", FormatIds(*ids).c_str());

    int signal = 0;
    ::sigwait(&stops, &signal);
    return Done;  // the scanner closes on the way out; no callback runs after
}

}  // namespace scanwire::tool
