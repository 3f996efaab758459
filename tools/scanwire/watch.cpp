// scanwire watch: one line per message, and one when a scanner goes or
// comes back, until Ctrl-C (or --count messages, or --once and one goes).
// Through the scanner API: any number of scanners, each line tagged with
// its scanner when there are several.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar_time.h"
#include "common.h"
#include "line_output.h"
#include "message_text.h"
#include "scanwire/scanwire_scanners.h"
#include "stop_requests.h"

namespace scanwire::tool {

namespace {

constexpr Usage WatchUsage{
    "watch VID:PID|PATH... [--text|--hex] [--json] [--timeout MS] [--count N] [--once]",
    "Opens the scanners (VID:PID in hex, or a path `scanwire list` shows) and prints\n"
    "one line per message: the time, the length in bytes, the status (complete or\n"
    "incomplete) and the data, until Ctrl-C (or SIGTERM) closes them. With several,\n"
    "each line names its scanner after the time, as given ([f5ca:5c01]), and with\n"
    "--json in a scanner field.\n"
    "  --text        the data as text (default): UTF-8 as it is, control characters\n"
    "                and what is not UTF-8 as '.'\n"
    "  --hex         the data in hex\n"
    "  --json        one JSON object per line: time (UTC), length, status, hex and\n"
    "                text (what is not UTF-8 as U+FFFD)\n"
    "  --timeout MS  the receive time-out, " TOOL_NUMBER_TEXT(SWS_MIN_RECEIVE_TIMEOUT_MS) ".." TOOL_NUMBER_TEXT(
        SWS_MAX_RECEIVE_TIMEOUT_MS) " ms: how long a message may wait\n"
    "                for its next fragment (" TOOL_NUMBER_TEXT(SWS_DEFAULT_RECEIVE_TIMEOUT_MS) " by default)\n"
    "  --count N     stop after N messages, of all scanners together\n"
    "  --once        stop when a scanner goes\n"
    "A line says when a scanner goes (unplugged) and when it is back; watching\n"
    "goes on meanwhile. With --json each is an object with an event field.\n"
    "A point-of-sale scanner's symbology (an AIM identifier such as ]E0) stands\n"
    "before the data, and in a symbology field with --json.\n"
    "Exits with 1 when a scanner no longer answers at the stop, when one went\n"
    "with --once, or when lines could not be written.\n",
};

enum class Format { Text, Hex, Json };

// What the stop waits for the output: lines of messages that came before
// it, on a stdout that takes them.
constexpr std::chrono::milliseconds WriteGrace{500};

// Set before the scanner opens, used by the callback on the library's thread.
Format format = Format::Text;
long remaining = -1;  // messages until the stop; negative: no limit
bool stopWhenGone = false;
std::atomic<long> seen{0};
std::atomic<bool> wentWithOnce{false};
std::shared_ptr<LineOutput> output;

std::string Now(bool utcIso) {
    const auto now = std::chrono::system_clock::now();
    const std::tm parts = CalendarTime(std::chrono::system_clock::to_time_t(now), utcIso);
    char text[40];
    std::strftime(text, sizeof text, utcIso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &parts);
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03lld", static_cast<long long>(sinceEpoch.count() % 1000));
    return std::string(text) + millis + (utcIso ? "Z" : "");
}

bool CountReached() { return remaining > 0 && seen.load() >= remaining; }

// One scanner watched: its handle, and how its lines name it when there
// are several (empty when it is the only one).
struct Watched {
    std::string argument;
    std::string tag;
    sws_scanner handle = 0;
};

// With several scanners, the JSON field that names the line's.
std::string ScannerField(const Watched& scanner) {
    if (scanner.tag.empty()) return {};
    return ",\"scanner\":" +
           JsonText(reinterpret_cast<const unsigned char*>(scanner.argument.data()), scanner.argument.size());
}

void QueueMessage(const Watched& scanner, const sws_event& event) {
    if (CountReached()) return;  // came after the last one asked for
    const char* state = event.complete ? "complete" : "incomplete";
    const auto* bytes = event.data;
    const auto size = static_cast<std::size_t>(event.length);
    const auto* data = reinterpret_cast<const char*>(bytes);
    const std::string_view symbology = event.symbology;  // a point-of-sale scanner's
    if (format == Format::Json) {
        output->Line("{\"time\":\"" + Now(true) + "\"" + ScannerField(scanner) + ",\"length\":" +
                     std::to_string(event.length) + ",\"status\":\"" + state + "\"" + SymbologyField(symbology) +
                     ",\"hex\":\"" + HexOf(data, size) + "\",\"text\":" + JsonText(bytes, size) + "}\n");
    } else {
        const std::string shown = format == Format::Hex ? HexOf(data, size) : TerminalText(bytes, size);
        char head[64];
        std::snprintf(head, sizeof head, "%s %5d %-10s ", Now(false).c_str(), event.length, state);
        std::string line = head;
        // The tag goes after the time, so the columns after it stay as with one.
        if (!scanner.tag.empty()) line.insert(12, " " + scanner.tag);
        output->Line(line + SymbologyColumn(symbology) + shown + "\n");
    }
    // The main thread waits for this signal, and for the lines to be
    // written, and closes the scanners.
    if (remaining > 0 && seen.fetch_add(1) + 1 == remaining) {
        output->WakeWhenWritten();
        StopRequests::Wake();
    }
}

// Queues the line, and with --once wakes the main thread to stop once it
// is written.
void ShowPresence(const Watched& scanner, bool gone) {
    const char* event = gone ? "gone" : "back";
    if (format == Format::Json) {
        output->Line("{\"time\":\"" + Now(true) + "\"" + ScannerField(scanner) + ",\"event\":\"" + event + "\"}\n");
    } else {
        output->Line(Now(false) + (scanner.tag.empty() ? "" : " " + scanner.tag) + " scanner " + event + "\n");
    }
    if (gone && stopWhenGone && !wentWithOnce.exchange(true)) {
        output->WakeWhenWritten();
        StopRequests::Wake();
    }
}

// On each scanner's own dispatcher thread.
void SWS_CALL OnEvent(void* context, const sws_event* event) {
    const auto& scanner = *static_cast<const Watched*>(context);
    if (event->kind == SWS_EVENT_SCAN) {
        QueueMessage(scanner, *event);
    } else {
        ShowPresence(scanner, event->kind == SWS_EVENT_GONE);
    }
}

// Opens it; says why not on stderr.
bool Open(Watched& scanner) {
    sws_status status = SWS_OK;
    if (const auto ids = ParseIds(scanner.argument)) {
        status = sws_open_ids(static_cast<int>(ids->vid), static_cast<int>(ids->pid), OnEvent, &scanner, &scanner.handle);
    } else {
        status = sws_open_path(scanner.argument.c_str(), OnEvent, &scanner, &scanner.handle);
    }
    if (status == SWS_OK) return true;
    std::fprintf(stderr, "scanwire: %s: %s: %s\n", scanner.argument.c_str(), sws_status_text(status), sws_last_failure());
    return false;
}

}  // namespace

int RunWatch(int argc, char** argv) {
    int receiveTimeout = 0;
    const auto parsed = ParseOptions(
        argc, argv, WatchUsage,
        {{"text", no_argument, nullptr, 't'},
         {"hex", no_argument, nullptr, 'x'},
         {"json", no_argument, nullptr, 'j'},
         {"timeout", required_argument, nullptr, 'T'},
         {"count", required_argument, nullptr, 'c'},
         {"once", no_argument, nullptr, 'o'}},
        [&](int code, const char* value) {
            char* end = nullptr;
            switch (code) {
                case 't': format = Format::Text; return true;
                case 'x': format = Format::Hex; return true;
                case 'j': format = Format::Json; return true;
                case 'o': stopWhenGone = true; return true;
                case 'T':
                    receiveTimeout = static_cast<int>(std::strtol(value, &end, 10));
                    return *value != '\0' && *end == '\0' && receiveTimeout >= SWS_MIN_RECEIVE_TIMEOUT_MS &&
                           receiveTimeout <= SWS_MAX_RECEIVE_TIMEOUT_MS;
                case 'c':
                    remaining = std::strtol(value, &end, 10);
                    return *value != '\0' && *end == '\0' && remaining > 0;
            }
            return false;
        });
    if (parsed.exitWith) return *parsed.exitWith;
    if (parsed.positional.empty()) return BadUsageExit(WatchUsage, "watch takes a VID:PID or a path");
    // Built whole before any opens: each handler's context is its element.
    std::vector<Watched> scanners(parsed.positional.size());
    for (std::size_t i = 0; i < scanners.size(); ++i) {
        scanners[i].argument = parsed.positional[i];
        if (const auto ids = ParseIds(parsed.positional[i])) scanners[i].argument = FormatIds(*ids);
        if (scanners.size() > 1) scanners[i].tag = "[" + scanners[i].argument + "]";
    }

    // Taken on this thread, where closing the scanners happens, and before
    // the opens and before the output's thread starts (see StopRequests).
    StopRequests stops;

    // The output first: a scanner's first scan may come while the next opens.
    output = LineOutput::Start(StopRequests::Wake);
    const auto closeAll = [&] {
        for (auto& scanner : scanners) {
            if (scanner.handle != 0) sws_close(scanner.handle);  // no event after this
        }
    };
    for (auto& scanner : scanners) {
        if (!Open(scanner)) {
            closeAll();
            return Failed;
        }
        if (receiveTimeout != 0) sws_set_receive_timeout(scanner.handle, receiveTimeout);
    }
    std::string names;
    for (const auto& scanner : scanners) names += (names.empty() ? "" : ", ") + scanner.argument;
    output->Note("watching " + names + "; Ctrl-C ends\n");

    bool stopped = false;  // by Ctrl-C or its like
    while (!output->Failed() && !((CountReached() || wentWithOnce) && output->Written())) {
        if (stops.Wait()) {
            stopped = true;
            break;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + WriteGrace;
    bool gone = wentWithOnce;
    for (const auto& scanner : scanners) {
        if (!(wentWithOnce || stopped) || sws_connected(scanner.handle) == SWS_OK) continue;
        output->Note("scanwire: " + scanner.argument + " no longer answers\n");
        gone = true;
    }
    closeAll();
    const bool written = output->WaitWritten(deadline);
    return gone || !written ? Failed : Done;
}

}  // namespace scanwire::tool
