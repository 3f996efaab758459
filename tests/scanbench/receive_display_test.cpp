// Received messages as log lines: decoded as the character-set box says
// when each message is handled, "Receive error" after an incomplete one.
#include <QCoreApplication>

#include "bench_fixture.h"
#include "codepage/ansi_code_page.h"
#include "receive/device_data.h"
#include "report_hex.h"

namespace scanbench::testing {
namespace {

using scanwire::testing::ScanReport;
using scanwire::testing::UniqueIds;
using ReceiveDisplayTest = BenchTest;

constexpr int Gbk = 0, Utf8 = 1, Hex = 2;

TEST_F(ReceiveDisplayTest, ShowsEachMessageAsOneLineAndCountsItsBytes) {
    const struct {
        const char* locale;
        int charset;
        std::string bytes;
        unsigned char status;
        const char16_t* line;
    } cases[] = {
        {"en_US.UTF-8", Gbk, std::string("AB\0C", 4), 0, u"AB"},
        {"en_US.UTF-8", Hex, std::string("\x00\x0A\xFF", 3), 0, u"000AFF"},
        {"en_US.UTF-8", Hex, "12", 1, u"3132Receive error"},
        {"en_US.UTF-8", Gbk, std::string("\0AB", 3), 1, u"Receive error"},
        {"zh_CN.UTF-8", Utf8, "\xE4\xB8\xAD", 0, u"中"},
        {"en_US.UTF-8", Utf8, "\xE4\xB8\xAD", 0, u"?"},
        {"en_US.UTF-8", Utf8, "A\xE4\xB8", 1, u"A?Receive error"},  // cut off: one character
        {"zh_CN.UTF-8", Utf8, "\xE4\xB8\xAD\xE4\xB8", 1, u"中?Receive error"},
        {"zh_CN.UTF-8", Gbk, "\xD6\xD0", 0, u"中"},
        {"en_US.UTF-8", Gbk, "caf\xE9", 0, u"café"},
    };
    for (const auto& c : cases) {
        MakeDialog(c.locale);
        Select("m_cmbCharset", c.charset);
        TestBenchCallback(c.bytes.data(), static_cast<int>(c.bytes.size()), c.status);
        ASSERT_TRUE(WaitForLogLines(1));
        EXPECT_EQ(LogLines(), QStringList{QString::fromUtf16(c.line)}) << c.locale << " " << c.charset;
        EXPECT_EQ(TextOf("m_editRecvCount"), QString::number(c.bytes.size()));
    }
}

TEST_F(ReceiveDisplayTest, ScansFromTheScannerArriveInOrder) {
    TestScanner scanner(UniqueIds());
    OpenInBench(scanner);
    Click("m_btnClear");
    scanner.Run("scan first code");
    scanner.Run("scan " + std::string(150, 'x'));  // three reports joined
    scanner.Run("report " + ScanReport("cut", 1));  // its end never comes
    ASSERT_TRUE(WaitForLogLines(3));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("first code"), QString(150, u'x'),
                                       QStringLiteral("cutReceive error")}));
    EXPECT_EQ(TextOf("m_editRecvCount"), QString::number(10 + 150 + 3));
}

TEST_F(ReceiveDisplayTest, QueuedMessagesKeepTheirOwnBytesAndTakeTheCharsetOfTheirHandling) {
    TestBenchCallback("AB", 2, 0);
    TestBenchCallback("xyz", 3, 0);
    Select("m_cmbCharset", Hex);  // changed while both wait
    QCoreApplication::sendPostedEvents(dialog_.get());
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("4142"), QStringLiteral("78797A")}));
    EXPECT_EQ(TextOf("m_editRecvCount"), QStringLiteral("5"));
}

TEST_F(ReceiveDisplayTest, EmptyMessageIsNotShown) {
    TestBenchCallback("", 0, 1);
    QCoreApplication::sendPostedEvents(dialog_.get());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(TextOf("m_editRecvCount"), QStringLiteral("0"));
}

}  // namespace
}  // namespace scanbench::testing
