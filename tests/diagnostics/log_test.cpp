// The log line's shape: one line per call on stderr, repeats counted, long
// text cut, and nothing at all below the level set. A stalled stderr holds
// up no thread: its lines are counted, dropped and said later.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/message_ring.h"
#include "diagnostics/log.h"
#include "scanner_fixture.h"

namespace {

using scanwire::diagnostics::Level;
using scanwire::diagnostics::ParseLevel;
using scanwire::diagnostics::SetLevel;

TEST(LogLevel, ParsedFromTheVariable) {
    const struct {
        const char* text;
        Level level;
    } cases[] = {
        {nullptr, Level::Off}, {"", Level::Off},        {"off", Level::Off},    {"error", Level::Error},
        {"info", Level::Info}, {"DEBUG", Level::Debug}, {"verbose", Level::Off}, {"2", Level::Off},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLevel(c.text), c.level) << (c.text ? c.text : "(unset)");
}

// Runs `body` with stderr sent to a file; returns what was written.
template <class Body>
std::string Stderr(Body body) {
    char path[] = "/tmp/scanwire-log-test-XXXXXX";
    const int file = ::mkstemp(path);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}

class LogLines : public ::testing::Test {
protected:
    void TearDown() override { SetLevel(Level::Off); }
};

TEST_F(LogLines, BelowTheLevelNothingIsWrittenNorEvaluated) {
    SetLevel(Level::Error);
    int evaluated = 0;
    const auto text = Stderr([&] {
        SCANWIRE_LOG_INFO("info %d", ++evaluated);
        SCANWIRE_LOG_DEBUG("debug %d", ++evaluated);
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(evaluated, 0);
}

TEST_F(LogLines, OneLinePerEventWithLevelAndText) {
    SetLevel(Level::Info);
    const auto text = Stderr([] {
        SCANWIRE_LOG_ERROR("open: no HID interface with vid_%04x&pid_%04x", 0x1234, 0xabcd);
        SCANWIRE_LOG_INFO("close: the device is closed");
    });
    std::istringstream lines(text);
    std::string first, second, extra;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    EXPECT_FALSE(std::getline(lines, extra));
    EXPECT_TRUE(first.starts_with("scanwire: ")) << first;
    EXPECT_TRUE(first.ends_with(" error: open: no HID interface with vid_1234&pid_abcd")) << first;
    EXPECT_TRUE(second.ends_with(" info: close: the device is closed")) << second;
}

TEST_F(LogLines, RepeatsAreCountedBeforeTheNextDifferentLine) {
    SetLevel(Level::Error);
    const auto text = Stderr([] {
        for (int i = 0; i < 4; ++i) SCANWIRE_LOG_ERROR("read: the device is gone");
        SCANWIRE_LOG_ERROR("something else");
    });
    EXPECT_NE(text.find(" error: read: the device is gone\nscanwire: the line before came 3 more times\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("the device is gone", text.find("gone") + 1), std::string::npos) << text;
}

TEST_F(LogLines, LongTextIsCutNotLost) {
    SetLevel(Level::Error);
    const std::string longText(2000, 'x');
    const auto text = Stderr([&] { SCANWIRE_LOG_ERROR("%s", longText.c_str()); });
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.ends_with("x...\n")) << text.substr(text.size() - 20);
    EXPECT_LT(text.size(), 600u);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// Standard error as a pipe filled to the brim that nobody reads, as when a
// terminal is paused or a parent stops reading; Drain() empties it and
// returns what the library wrote after the filler.
class StalledStandardError {
public:
    StalledStandardError() {
        EXPECT_EQ(::pipe(fds_), 0);
        ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '#');
        while (::write(fds_[1], filler.data(), filler.size()) > 0) {
        }
        ::fcntl(fds_[1], F_SETFL, 0);  // a blocking writer would now wait
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[1], STDERR_FILENO);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~StalledStandardError() {
        Restore();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::string Drain() {
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fds_[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
        text.erase(0, text.find_first_not_of('#'));
        return text;
    }
    void Restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// Runs `body` on another thread; true when it ended within a limit far
// beyond what it needs, false when it was held up (the stall is then
// drained, so it ends after all).
template <class Body>
bool EndsWhileStalled(StalledStandardError& stalled, Body body) {
    auto run = std::async(std::launch::async, body);
    const bool ended = run.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) stalled.Drain();
    return ended;
}

TEST_F(LogLines, StalledStandardErrorHoldsNobodyAndTheDroppedLinesAreSaidLater) {
    SetLevel(Level::Error);
    StalledStandardError stalled;
    EXPECT_TRUE(EndsWhileStalled(stalled, [] {
        for (int i = 0; i < 5; ++i) SCANWIRE_LOG_ERROR("line %d while stalled", i);
    }));
    EXPECT_EQ(stalled.Drain(), "");
    SCANWIRE_LOG_ERROR("after the stall");
    const std::string text = stalled.Drain();
    EXPECT_TRUE(std::regex_match(text, std::regex("scanwire: 5 lines dropped: standard error was not taking them\n"
                                                  "scanwire: [0-9.]+ error: after the stall\n")))
        << text;
}

// A host far behind a flood: one line a second says how many were dropped,
// and the rest is said at close, adding up to every message dropped.
TEST_F(LogLines, DroppedMessagesAreSaidInOneLineWithTheirCount) {
    SetLevel(Level::Error);
    scanwire::MessageRing ring;
    ASSERT_TRUE(ring.Allocate(2 * scanwire::ReassemblyBytes, 4));
    const std::uint8_t message[] = {'m'};
    const auto text = Stderr([&] {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(ring.Commit(message, SCANWIRE_MESSAGE_COMPLETE));
        for (int i = 0; i < 1000; ++i) ASSERT_FALSE(ring.Commit(message, SCANWIRE_MESSAGE_COMPLETE));
        ring.ReportDrops();
        ring.ReportDrops();  // nothing more to say
    });
    std::smatch first;
    ASSERT_TRUE(std::regex_search(text, first, std::regex(R"(full, the callback does not keep up: 1 message dropped \(([0-9]+) so far\)\n)"))) << text;
    const auto before = std::stoull(first[1]) - 1;
    EXPECT_NE(text.find("999 messages dropped (" + std::to_string(before + 1000) + " so far)\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// Through the exports at debug level, a line for every report: with stderr
// stalled, a long scan still arrives whole and the device still closes.
TEST_F(LogLines, StalledStandardErrorNeitherSplitsAScanNorHoldsUpTheClose) {
    using namespace scanwire::testing;
    TestScanner scanner(UniqueIds());
    SetLevel(Level::Debug);
    StalledStandardError stalled;
    ClearCollected();
    const std::string scan(300, 's');
    EXPECT_TRUE(EndsWhileStalled(stalled, [&] {
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback(CollectMessage);
        scanner.Run("scan " + scan);
        ASSERT_TRUE(WaitForCollected(1));
        CloseDevice();
    }));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{scan, SCANWIRE_MESSAGE_COMPLETE}}));
}

TEST(LogHex, ReportBytesAsPairs) {
    const std::uint8_t bytes[] = {0x02, 0x1c, 0xff};
    EXPECT_STREQ(scanwire::diagnostics::Hex(bytes).c_str(), "02 1c ff");
}

}  // namespace
