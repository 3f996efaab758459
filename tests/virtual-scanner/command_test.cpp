// The simulator's command lines: what each becomes, and the one-line error
// for each that is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace scanwire::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

using namespace std::chrono_literals;

// Copies the chars one for one with no terminator, so the non-ASCII scan case is compared as the
// raw bytes of the literal.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One line and the whole Command it must become. The defaults let a row name only the fields its
// line sets, while the test still checks that the rest stay untouched.
struct GoodLine {
    std::string line;
    Command::Kind kind;
    Bytes bytes;
    // Filled by two kinds: the length of a sleep, and the wait of "answer delay", which leaves the
    // answer mode at Normal.
    std::chrono::milliseconds pause{0};
    AnswerMode answer = AnswerMode::Normal;
    WriteMode writes = WriteMode::Ok;
};

TEST(ParseCommand, GoodLines) {
    using K = Command::Kind;
    using A = AnswerMode;
    using W = WriteMode;
    // 16 bytes, written in the serial lines as 32 hex digits, once in upper and once in lower
    // case.
    const Bytes serial{0x53, 0x57, 0x10, 0x2D, 0x53, 0x49, 0x4D, 0x10, 0x10, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31};
    // Exactly at the limit: two digits make a byte, so each "EE" pair becomes 0xEE, MaxRawReport
    // times. The bad lines hold the same command one byte longer.
    const std::string fullReport = "report " + std::string(2 * MaxRawReport, 'E');
    // Spacing matters by command. scan drops just the one space after its name, so "scan  padded "
    // keeps a leading and a trailing space. scanhex ignores whitespace even inside a byte: "0 1 0
    // 2" gives 01 02. An empty scan or scanhex is still a scan, of no bytes.
    const GoodLine cases[] = {
        {"", K::Nothing, {}},
        {"scan hello world", K::Scan, BytesOf("hello world")},
        {"scan  padded ", K::Scan, BytesOf(" padded ")},
        {"scan Grüße ✓", K::Scan, BytesOf("Grüße ✓")},
        {"scan ", K::Scan, {}},
        {"scan", K::Scan, {}},
        {"scanhex 01 02\tAb", K::Scan, {0x01, 0x02, 0xAB}},
        {"scanhex 0 1 0 2", K::Scan, {0x01, 0x02}},
        {"scanhex", K::Scan, {}},
        {"report FD00", K::Report, {0xFD, 0x00}},
        {fullReport, K::Report, Bytes(MaxRawReport, 0xEE)},
        {"sleep 250", K::Sleep, {}, 250ms},
        {"sleep 0", K::Sleep, {}, 0ms},
        {"plug", K::Plug, {}},
        {"unplug", K::Unplug, {}},
        {"quit ", K::Quit, {}},
        {"serial 5357102D53494D101030303030303031", K::Serial, serial},
        {"serial  5357102d53494d101030303030303031 ", K::Serial, serial},
        {"answer normal", K::Answer, {}, 0ms, A::Normal},
        {"answer none", K::Answer, {}, 0ms, A::None},
        {"answer bad-crc", K::Answer, {}, 0ms, A::BadCrc},
        {"answer wrong-command", K::Answer, {}, 0ms, A::WrongCommand},
        {"answer data15", K::Answer, {}, 0ms, A::Data15},
        {"answer data17", K::Answer, {}, 0ms, A::Data17},
        {"answer  length23 ", K::Answer, {}, 0ms, A::Length23},
        {"answer delay 1500", K::Answer, {}, 1500ms, A::Normal},
        {"answer delay\t0", K::Answer, {}, 0ms, A::Normal},
        {"writes ok", K::Writes, {}, 0ms, A::Normal, W::Ok},
        {"writes stall", K::Writes, {}, 0ms, A::Normal, W::Stall},
        {"writes short ", K::Writes, {}, 0ms, A::Normal, W::Short},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters, or a failure in the full-length report would print thousands of
        // digits.
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto parsed = ParseCommand(c.line);
        // Stops here on an error, since std::get below would throw. The message is evaluated only
        // on failure, when the variant does hold a CommandError.
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<CommandError>(parsed).text;
        const auto& command = std::get<Command>(parsed);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.bytes, c.bytes);
        EXPECT_EQ(command.pause, c.pause);
        EXPECT_EQ(command.answer, c.answer);
        EXPECT_EQ(command.writes, c.writes);
    }
}

TEST(ParseCommand, BadLinesNameTheFault) {
    // Several rows sit just past a limit or a rule: 86400001 ms is one over the longest delay, and
    // the 23-digit sleep must be called too large, not "not a number". Names are case-sensitive
    // and may not follow a space. Unlike scanhex, serial refuses a space between its digits, and
    // unlike scan, report refuses to be empty.
    const struct {
        std::string line;
        // A fragment the error text must contain, not the whole text.
        std::string mentions;
    } cases[] = {
        {"scanhex 123", "odd number"},
        {"scanhex 0g", "'g'"},
        {"report", "no bytes"},
        {"report   ", "no bytes"},
        {"report " + std::string(2 * MaxRawReport + 2, '0'), "at most 4096"},
        {"sleep", "missing"},
        {"sleep abc", "'abc' is not a number"},
        {"sleep -5", "not a number"},
        {"sleep 10ms", "not a number"},
        {"sleep 99999999999999999999999", "more than"},
        {"frobnicate 1", "unknown command 'frobnicate'"},
        {"Scan x", "unknown command 'Scan'"},
        {" scan x", "unknown command"},
        {"quit now", "quit takes no argument"},
        {"serial", "serial: missing 32 hex digits"},
        {"serial 0102", "serial: '0102' is not 32 hex digits"},
        {"serial 5357102D53494D10103030303030303G", "is not 32 hex digits"},
        {"serial 5357102D53494D10 1030303030303031", "is not 32 hex digits"},
        {"answer", "answer: missing mode"},
        {"answer slow", "answer: unknown mode 'slow'"},
        {"answer Normal", "answer: unknown mode 'Normal'"},
        {"answer none 5", "answer: none takes no argument"},
        {"answer delay", "answer delay: missing milliseconds"},
        {"answer delay -1", "answer delay: '-1' is not a number"},
        {"answer delay 86400001", "answer delay: '86400001' is more than 86400000 ms"},
        {"writes", "writes: missing mode"},
        {"writes fast", "writes: unknown mode 'fast'"},
        {"writes ok now", "writes: ok takes no argument"},
        {"\x01\n", "'\\x01\\x0A'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto parsed = ParseCommand(c.line);
        ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
        const std::string& text = std::get<CommandError>(parsed).text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        // The last case puts a real newline into the command name; it must come back escaped as
        // \x0A, or the error would spread over two lines.
        EXPECT_EQ(text.find('\n'), std::string::npos) << "errors are printed as one line";
    }
}

}  // namespace
}  // namespace scanwire::sim
