// The library's diagnostics: with SCANWIRE_LOG=error, info or debug in the
// environment, one line per event on standard error. The variable is read
// once, when the library loads; while it is unset each call site costs one
// load and one compare, and its arguments are never evaluated.
//
//   SCANWIRE_LOG_ERROR("open: no HID interface with vid_%04x&pid_%04x", vid, pid);
//
// error: every failure a host sees (a false return, a message delivered
// incomplete or dropped) and why; info: also what was opened and closed;
// debug: also every report read and written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// printf-style checking of the format where the compiler offers it.
#if defined(__MINGW32__) && !defined(__clang__)
#define SCANWIRE_PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define SCANWIRE_PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define SCANWIRE_PRINTF_LIKE(formatIndex, firstArgument)
#endif

namespace scanwire::diagnostics {

enum class Level : int { Off = 0, Error = 1, Info = 2, Debug = 3 };

// Set from the environment when the library loads, never changed after
// (but by tests, through SetLevel, while no device is open).
extern Level ActiveLevel;

inline bool Enabled(Level level) { return static_cast<int>(level) <= static_cast<int>(ActiveLevel); }

// "error", "info" or "debug" (any case); Off for anything else.
Level ParseLevel(const char* text);
void SetLevel(Level level);

// Writes one line, "scanwire: SECONDS LEVEL: TEXT", with one write to standard error. A
// line the same as the one before is only counted; the count is written
// before the next different line, or when the library unloads.
void Write(Level level, const char* format, ...) SCANWIRE_PRINTF_LIKE(2, 3);

// Writes the exception being handled, for use inside a catch block.
void WriteCurrentException(Level level, const char* context);

// The scanner API tells a host why its call failed: while a capture lives,
// the error lines said on its thread are kept in it too, whether logging is
// on or not. One capture per thread at a time.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    // The lines kept, each without its time and level, joined by "; ".
    const char* Text() const { return text_.data(); }
    bool Empty() const { return used_ == 0; }
    void Keep(std::string_view line);

private:
    std::array<char, 1024> text_{};
    std::size_t used_ = 0;
};
// True while this thread has a capture.
bool CapturingErrors();

// Adds `count` messages dropped at a full ring; returns how many were dropped
// since the library loaded.
unsigned long long CountDroppedMessages(unsigned long long count);

// Up to 64 bytes as hex pairs, for a report in a debug line.
struct HexText {
    std::array<char, 3 * 64 + 1> text{};
    const char* c_str() const { return text.data(); }
};
HexText Hex(std::span<const std::uint8_t> bytes);

}  // namespace scanwire::diagnostics

#define SCANWIRE_LOG_AT(level, ...)                                            \
    do {                                                                       \
        if (::scanwire::diagnostics::Enabled(level)) [[unlikely]]              \
            ::scanwire::diagnostics::Write(level, __VA_ARGS__);                \
    } while (0)
#define SCANWIRE_LOG_ERROR(...) \
    do { \
        if (::scanwire::diagnostics::Enabled(::scanwire::diagnostics::Level::Error) || \
            ::scanwire::diagnostics::CapturingErrors()) [[unlikely]] \
            ::scanwire::diagnostics::Write(::scanwire::diagnostics::Level::Error, __VA_ARGS__); \
    } while (0)
#define SCANWIRE_LOG_INFO(...) SCANWIRE_LOG_AT(::scanwire::diagnostics::Level::Info, __VA_ARGS__)
#define SCANWIRE_LOG_DEBUG(...) SCANWIRE_LOG_AT(::scanwire::diagnostics::Level::Debug, __VA_ARGS__)
// Inside a catch block: what was thrown, after CONTEXT.
#define SCANWIRE_LOG_EXCEPTION(context)                                                        \
    do {                                                                                       \
        if (::scanwire::diagnostics::Enabled(::scanwire::diagnostics::Level::Error)) [[unlikely]] \
            ::scanwire::diagnostics::WriteCurrentException(                                    \
                ::scanwire::diagnostics::Level::Error, context);                               \
    } while (0)
