#include "diagnostics/log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>

#include "os/standard_error.h"
#include "os/thread_local.h"
#include "wire/hex.h"

namespace scanwire::diagnostics {

namespace {

constexpr std::size_t LineRoom = 512;

const auto LoadTime = std::chrono::steady_clock::now();

bool SameIgnoringCase(const char* text, std::string_view word) {
    const std::string_view given(text);
    return given.size() == word.size() && std::equal(given.begin(), given.end(), word.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

const char* LevelName(Level level) {
    switch (level) {
        case Level::Error: return "error";
        case Level::Info: return "info";
        case Level::Debug: return "debug";
        case Level::Off: break;
    }
    return "";
}

// A failing device fails every read until the host closes it: the same line
// over and over is counted, not repeated. Standard error may stall (a pipe
// nobody reads, a paused terminal): a line it does not take at once is
// counted and dropped, so no thread ever waits here for it, and the count is
// said before the next line that gets out.
class RepeatFilter {
public:
    void Flush() {
        std::lock_guard lock(mutex_);
        WriteRepeats();
        os::FlushStandardError();
    }

    void Pass(std::string_view body, std::string_view line) {
        std::lock_guard lock(mutex_);
        if (body == std::string_view(last_.data(), lastLength_)) {
            ++repeats_;
            return;
        }
        WriteRepeats();
        lastLength_ = std::min(body.size(), last_.size());
        std::memcpy(last_.data(), body.data(), lastLength_);
        WriteLine(line);
    }

private:
    void WriteRepeats() {
        if (repeats_ == 0) return;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "scanwire: the line before came %llu more time%s\n",
                                         repeats_, repeats_ == 1 ? "" : "s");
        WriteLine({line, static_cast<std::size_t>(length)});
        repeats_ = 0;
    }

    void WriteLine(std::string_view line) {
        if (unwritten_ > 0) {
            char notice[128];
            const int length = std::snprintf(notice, sizeof notice,
                                             "scanwire: %llu line%s dropped: standard error was not taking them\n",
                                             unwritten_, unwritten_ == 1 ? "" : "s");
            if (!os::TryWriteStandardError({notice, static_cast<std::size_t>(length)})) {
                ++unwritten_;
                return;
            }
            unwritten_ = 0;
        }
        if (!os::TryWriteStandardError(line)) ++unwritten_;
    }

    // Held only while lines are handed to standard error without waiting.
    std::mutex mutex_;
    std::array<char, LineRoom> last_{};
    std::size_t lastLength_ = 0;
    unsigned long long repeats_ = 0;
    unsigned long long unwritten_ = 0;
};

// Never destroyed: a worker thread a host left running may still log while
// the process exits.
RepeatFilter& Filter() {
    static RepeatFilter& filter = *new RepeatFilter;
    return filter;
}

// The count of a last line that repeated, when the library unloads.
struct FlushAtUnload {
    ~FlushAtUnload() { Filter().Flush(); }
} flushAtUnload;
std::atomic<unsigned long long> DroppedMessages{0};

// A value shown in a line of ours: printable ASCII as it is, anything else
// as \xNN, so that a value cannot end the line or forge another.
std::string_view Escaped(const char* text, std::span<char> room) {
    std::size_t at = 0;
    for (const char* c = text; *c != '\0' && at + 4 < room.size(); ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            room[at++] = *c;
        } else {
            at += static_cast<std::size_t>(std::snprintf(room.data() + at, room.size() - at, "\\x%02x", byte));
        }
    }
    return {room.data(), at};
}

Level LevelFromEnvironment() {
    const char* text = std::getenv("SCANWIRE_LOG");
    const Level level = ParseLevel(text);
    if (level == Level::Off && text != nullptr && *text != '\0' && !SameIgnoringCase(text, "off")) {
        char value[4 * 64 + 4];
        const std::string_view shown = Escaped(text, value);
        char line[LineRoom];
        const int length = std::snprintf(line, sizeof line,
                                         "scanwire: SCANWIRE_LOG=%.*s is not error, info, debug or off: logging stays off\n",
                                         static_cast<int>(shown.size()), shown.data());
        os::TryWriteStandardError({line, static_cast<std::size_t>(length)});
    }
    return level;
}

}  // namespace

Level ActiveLevel = LevelFromEnvironment();

Level ParseLevel(const char* text) {
    if (text == nullptr) return Level::Off;
    if (SameIgnoringCase(text, "error")) return Level::Error;
    if (SameIgnoringCase(text, "info")) return Level::Info;
    if (SameIgnoringCase(text, "debug")) return Level::Debug;
    return Level::Off;
}

void SetLevel(Level level) { ActiveLevel = level; }

namespace {
SCANWIRE_THREAD_LOCAL ErrorCapture* ActiveCapture = nullptr;
}  // namespace

ErrorCapture::ErrorCapture() { ActiveCapture = this; }
ErrorCapture::~ErrorCapture() { ActiveCapture = nullptr; }

void ErrorCapture::Keep(std::string_view line) {
    const std::string_view separator = used_ == 0 ? "" : "; ";
    for (const std::string_view part : {separator, line}) {
        const std::size_t take = std::min(text_.size() - 1 - used_, part.size());
        std::memcpy(text_.data() + used_, part.data(), take);
        used_ += take;
    }
    text_[used_] = '\0';
}

bool CapturingErrors() { return ActiveCapture != nullptr; }

void Write(Level level, const char* format, ...) {
    char line[LineRoom];
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - LoadTime).count();
    const int stamp = std::snprintf(line, sizeof line, "scanwire: %.3f ", seconds);
    const int name = std::snprintf(line + stamp, sizeof line - stamp, "%s: ", LevelName(level));
    if (stamp < 0 || name < 0) return;
    const std::size_t bodyStart = static_cast<std::size_t>(stamp) + static_cast<std::size_t>(name);
    const std::size_t bodyRoom = sizeof line - bodyStart - 1;  // the newline's byte kept free

    va_list arguments;
    va_start(arguments, format);
    const int body = std::vsnprintf(line + bodyStart, bodyRoom, format, arguments);
    va_end(arguments);
    if (body < 0) return;

    std::size_t length = bodyStart + std::min(static_cast<std::size_t>(body), bodyRoom - 1);
    // A line too long for the buffer ends in "..." rather than being lost.
    if (static_cast<std::size_t>(body) >= bodyRoom) std::fill_n(line + length - 3, 3, '.');
    if (level == Level::Error && CapturingErrors()) {
        ActiveCapture->Keep(std::string_view(line + bodyStart, length - bodyStart));
    }
    if (!Enabled(level)) return;
    line[length++] = '\n';
    // Level and text make two lines the same; the time does not.
    Filter().Pass(std::string_view(line + stamp, length - static_cast<std::size_t>(stamp)), {line, length});
}

void WriteCurrentException(Level level, const char* context) {
    try {
        throw;
    } catch (const std::exception& error) {
        Write(level, "%s: %s", context, error.what());
    } catch (...) {
        Write(level, "%s: an unknown exception", context);
    }
}

unsigned long long CountDroppedMessages(unsigned long long count) {
    return DroppedMessages.fetch_add(count, std::memory_order_relaxed) + count;
}

HexText Hex(std::span<const std::uint8_t> bytes) {
    HexText hex;
    const std::size_t length =
        wire::WriteHex(bytes.first(std::min<std::size_t>(bytes.size(), 64)), hex.text, wire::HexLetters::Lower, ' ');
    hex.text[length] = '\0';
    return hex;
}

}  // namespace scanwire::diagnostics
