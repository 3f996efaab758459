// scanwire watch: one line per message, and one when the scanner goes or
// comes back, until Ctrl-C (or --count messages, or --once and it goes).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calendar_time.h"
#include "common.h"
#include "core/delivery.h"
#include "core/presence_notice.h"
#include "line_output.h"
#include "message_text.h"
#include "scanwire/scanwire.h"
#include "stop_requests.h"

namespace scanwire::tool {

namespace {

constexpr Usage WatchUsage{
    "watch VID:PID [--text|--hex] [--json] [--timeout MS] [--count N] [--once]",
    "Opens the scanner and prints one line per message: the time, the length in\n"
    "bytes, the status (complete or incomplete) and the data, until Ctrl-C (or\n"
    "SIGTERM) closes the scanner.\n"
    "  --text        the data as text (default): UTF-8 as it is, control characters\n"
    "                and what is not UTF-8 as '.'\n"
    "  --hex         the data in hex\n"
    "  --json        one JSON object per line: time (UTC), length, status, hex and\n"
    "                text (what is not UTF-8 as U+FFFD)\n"
    "  --timeout MS  the receive time-out, " TOOL_NUMBER_TEXT(SCANWIRE_MIN_RECEIVE_TIMEOUT_MS) ".." TOOL_NUMBER_TEXT(
        SCANWIRE_MAX_RECEIVE_TIMEOUT_MS) " ms: how long a message may wait\n"
    "                for its next fragment (" TOOL_NUMBER_TEXT(SCANWIRE_DEFAULT_RECEIVE_TIMEOUT_MS) " by default)\n"
    "  --count N     stop after N messages\n"
    "  --once        stop when the scanner goes\n"
    "A line says when the scanner goes (unplugged) and when it is back; watching\n"
    "goes on meanwhile. With --json each is an object with an event field.\n"
    "A point-of-sale scanner's symbology (an AIM identifier such as ]E0) stands\n"
    "before the data, and in a symbology field with --json.\n"
    "Exits with 1 when the scanner no longer answers at the stop, when it went\n"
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

int QueueMessage(const char* data, int length, unsigned char status) {
    if (CountReached()) return 0;  // came after the last one asked for
    const char* state = status == SCANWIRE_MESSAGE_COMPLETE ? "complete" : "incomplete";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto size = static_cast<std::size_t>(length);
    const std::string_view symbology = DeliveredSymbology();  // a point-of-sale scanner's
    if (format == Format::Json) {
        output->Line("{\"time\":\"" + Now(true) + "\",\"length\":" + std::to_string(length) + ",\"status\":\"" + state +
                     "\"" + SymbologyField(symbology) + ",\"hex\":\"" + HexOf(data, size) + "\",\"text\":" +
                     JsonText(bytes, size) + "}\n");
    } else {
        const std::string shown = format == Format::Hex ? HexOf(data, size) : TerminalText(bytes, size);
        char head[64];
        std::snprintf(head, sizeof head, "%s %5d %-10s ", Now(false).c_str(), length, state);
        output->Line(head + SymbologyColumn(symbology) + shown + "\n");
    }
    // The main thread waits for this signal, and for the lines to be
    // written, and closes the scanner; the callback itself may not.
    if (remaining > 0 && seen.fetch_add(1) + 1 == remaining) {
        output->WakeWhenWritten();
        StopRequests::Wake();
    }
    return 0;
}

// On the library's reader thread: queues the line, and with --once wakes
// the main thread to stop once it is written.
void ShowPresence(Presence presence) {
    const char* event = presence == Presence::Gone ? "gone" : "back";
    if (format == Format::Json) {
        output->Line("{\"time\":\"" + Now(true) + "\",\"event\":\"" + event + "\"}\n");
    } else {
        output->Line(Now(false) + " scanner " + event + "\n");
    }
    if (presence == Presence::Gone && stopWhenGone && !wentWithOnce.exchange(true)) {
        output->WakeWhenWritten();
        StopRequests::Wake();
    }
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
                    return *value != '\0' && *end == '\0' && receiveTimeout >= SCANWIRE_MIN_RECEIVE_TIMEOUT_MS &&
                           receiveTimeout <= SCANWIRE_MAX_RECEIVE_TIMEOUT_MS;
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

    // Taken on this thread, where closing the scanner happens, and before
    // the open and before the output's thread starts (see StopRequests).
    StopRequests stops;

    ShowLibraryErrors();
    std::optional<OpenScanner> scanner;
    scanner.emplace(*ids);
    if (!scanner->IsOpen()) return Failed;
    if (receiveTimeout != 0) SetReceiveTimeOut(receiveTimeout);
    // Started once open: a failed open says why on stderr itself.
    output = LineOutput::Start(StopRequests::Wake);
    SetPresenceNotice(ShowPresence);
    SetCallback(QueueMessage);
    output->Note("watching " + FormatIds(*ids) + "; Ctrl-C ends\n");

    bool stopped = false;  // by Ctrl-C or its like
    while (!output->Failed() && !((CountReached() || wentWithOnce) && output->Written())) {
        if (stops.Wait()) {
            stopped = true;
            break;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + WriteGrace;
    // Asked as well as told: a scanner that went before the notice was set.
    const bool gone = wentWithOnce || (stopped && !ConnectStaus());
    if (gone) output->Note("scanwire: " + FormatIds(*ids) + " no longer answers\n");
    scanner.reset();  // no callback or notice runs after this
    SetPresenceNotice(nullptr);
    const bool written = output->WaitWritten(deadline);
    return gone || !written ? Failed : Done;
}

}  // namespace scanwire::tool
