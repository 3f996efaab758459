// The log line's shape: one line per call on stderr, repeats counted, long
// text cut, and nothing at all below the level set.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "diagnostics/log.h"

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

TEST(LogHex, ReportBytesAsPairs) {
    const std::uint8_t bytes[] = {0x02, 0x1c, 0xff};
    EXPECT_STREQ(scanwire::diagnostics::Hex(bytes).c_str(), "02 1c ff");
}

}  // namespace
