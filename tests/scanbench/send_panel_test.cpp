// Sending once and on timer 1, against a virtual scanner that prints every
// command it joins.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "bench_fixture.h"

namespace scanbench::testing {
namespace {

using scanwire::testing::UniqueIds;

class SendPanelTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        OpenInBench(scanner_);
        Click("m_btnClear");
    }

    void StartAutoSend(const QString& interval, const QString& data) {
        Click("m_chkAutoSend");
        SetText("m_editInterval", interval);
        SetText("m_editSendData", data);
        Click("m_btnSend");
    }
    std::vector<std::string> Commands() const { return scanner_.events().Lines("command "); }
    bool WaitForCommands(std::size_t count) {
        return QTest::qWaitFor([&] { return Commands().size() >= count; }, 5000);
    }

    mutable TestScanner scanner_{UniqueIds()};
};

TEST_F(SendPanelTest, SendsTheBuiltPayloadOnceOrSaysWhyNot) {
    const struct {
        bool hex;
        const char16_t* data;
        const char* command;  // what the scanner joins, or nullptr for nothing sent
        const char16_t* line; // what the log says, or nullptr for nothing
    } cases[] = {
        {true, u"01 02 0a FF", "01020AFF", nullptr},
        {true, u"0 1", "01", nullptr},
        {true, u"ABC", "AB", nullptr},
        {true, u"12,34", nullptr, u"Data for sending is not hex"},
        {true, u"0x12", nullptr, u"Data for sending is not hex"},
        {true, u"１２", nullptr, u"Data for sending is not hex"},
        {true, u"", nullptr, u"Sending data is null"},
        {false, u"ABC", "41424300", nullptr},
        {false, u"中", "3F00", nullptr},  // no such character in code page 1252
    };
    for (const auto& c : cases) {
        scanner_.events().Clear();
        Click("m_btnClear");
        Find<QCheckBox>("m_chkHex")->setChecked(c.hex);
        SetText("m_editSendData", QString::fromUtf16(c.data));
        Click("m_btnSend");
        const auto label = QString::fromUtf16(c.data).toStdString();
        // WriteUsb returns once the scanner has taken every report.
        if (c.command != nullptr) {
            ASSERT_TRUE(WaitForCommands(1)) << label;
            EXPECT_EQ(Commands(), std::vector<std::string>{c.command}) << label;
        } else {
            EXPECT_TRUE(Commands().empty()) << label;
        }
        EXPECT_EQ(LogLines(), c.line == nullptr ? QStringList{} : QStringList{QString::fromUtf16(c.line)}) << label;
        EXPECT_TRUE(Find<QWidget>("m_btnSend")->isEnabled()) << label;
    }
}

TEST_F(SendPanelTest, PayloadStopsAt8192Bytes) {
    const struct {
        bool hex;
        QString data;
        std::size_t sentBytes;  // 0: refused as too long
    } cases[] = {
        {true, QStringLiteral("A5").repeated(8192), 8192},
        {true, QStringLiteral("A5").repeated(8193), 0},
        {false, QString(8191, u'x'), 8192},
        {false, QString(8192, u'x'), 0},
    };
    for (const auto& c : cases) {
        scanner_.events().Clear();
        Click("m_btnClear");
        Find<QCheckBox>("m_chkHex")->setChecked(c.hex);
        SetText("m_editSendData", c.data);
        Click("m_btnSend");
        if (c.sentBytes == 0) {
            EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Data length is over 8K")});
            EXPECT_TRUE(Commands().empty());
        } else {
            ASSERT_TRUE(WaitForCommands(1));
            EXPECT_EQ(Commands().front().size(), 2 * c.sentBytes);
            EXPECT_TRUE(LogLines().isEmpty());
        }
    }
}

TEST_F(SendPanelTest, ChecksComeInOrderIntervalFirst) {
    const struct {
        const char16_t* interval;
        const char16_t* data;
        const char16_t* line;
    } cases[] = {
        {u"0", u"", u"Please set a value of interval greater than 1"},
        {u"1", u"01", u"Please set a value of interval greater than 1"},
        {u"", u"01", u"Please set a value of interval greater than 1"},
        {u"2000", u"", u"Sending data is null"},
        {u"2000", u"zz", u"Data for sending is not hex"},
    };
    Click("m_chkAutoSend");
    for (const auto& c : cases) {
        Click("m_btnClear");
        SetText("m_editInterval", QString::fromUtf16(c.interval));
        SetText("m_editSendData", QString::fromUtf16(c.data));
        Click("m_btnSend");
        EXPECT_EQ(LogLines(), QStringList{QString::fromUtf16(c.line)});
        EXPECT_FALSE(dialog_->AutoSendTimerRunning());
        EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
    }
}

TEST_F(SendPanelTest, FailedSendIsLoggedAndArmsNoTimer) {
    scanner_.Run("writes stall");
    StartAutoSend(QStringLiteral("50"), QStringLiteral("01"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Send failed")});
    EXPECT_FALSE(dialog_->AutoSendTimerRunning());
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
}

TEST_F(SendPanelTest, AutoSendRepeatsTheFrozenPayloadUntilStopped) {
    StartAutoSend(QStringLiteral("20"), QStringLiteral("01"));
    EXPECT_TRUE(dialog_->AutoSendTimerRunning());
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Stop"));
    SetText("m_editSendData", QStringLiteral("02"));  // too late for this run
    ASSERT_TRUE(WaitForCommands(4));

    Click("m_btnSend");
    EXPECT_FALSE(dialog_->AutoSendTimerRunning());
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
    const auto sent = Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "01"), static_cast<long>(sent.size()));
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(SendPanelTest, FailedTickHaltsQuietlyUnderTheStopLabel) {
    StartAutoSend(QStringLiteral("20"), QStringLiteral("01"));
    ASSERT_TRUE(WaitForCommands(1));
    scanner_.Run("unplug");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->AutoSendTimerRunning(); }, 5000));
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Stop"));  // Halted
    EXPECT_TRUE(LogLines().isEmpty());

    Click("m_btnSend");  // one click restores the send label and sends nothing
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(SendPanelTest, EmptyPayloadStillStartsAutoSendAtTheShortestInterval) {
    StartAutoSend(QStringLiteral("2"), QStringLiteral("   "));  // blanks only: 0 bytes, sent as nothing
    EXPECT_TRUE(dialog_->AutoSendTimerRunning());
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Stop"));
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(Find<QWidget>("m_btnSend")->isEnabled());
}

TEST_F(SendPanelTest, LanguageSwitchKeepsTheStopButtonWorkingAndTurnsHaltedIntoIdle) {
    StartAutoSend(QStringLiteral("20"), QStringLiteral("01"));
    Select("m_cmbLanguage", 0);
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("停止发送"));  // still Repeating
    Click("m_btnSend");  // the Chinese stop label stops it
    EXPECT_FALSE(dialog_->AutoSendTimerRunning());
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("发送"));

    Click("m_btnSend");  // starts again, in Chinese
    EXPECT_TRUE(dialog_->AutoSendTimerRunning());

    scanner_.Run("unplug");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->AutoSendTimerRunning(); }, 5000));
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("停止发送"));  // Halted
    Select("m_cmbLanguage", 1);
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));  // Idle
}

TEST_F(SendPanelTest, ReopeningWithinOneIntervalLeavesTheTimerTickingUnderTheSendLabel) {
    StartAutoSend(QStringLiteral("1500"), QStringLiteral("01"));
    ASSERT_TRUE(WaitForCommands(1));
    Click("m_btnOpenClose");  // closed: the timer keeps running
    EXPECT_TRUE(dialog_->AutoSendTimerRunning());
    Click("m_btnOpenClose");  // open again well within the interval
    ASSERT_TRUE(dialog_->AutoSendTimerRunning()) << "a tick came before the device was open again";
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));

    Click("m_chkAutoSend");
    SetText("m_editSendData", QStringLiteral("02"));
    Click("m_btnSend");  // the start path: sent once, the label stays
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
    ASSERT_TRUE(WaitForCommands(3));  // and the next tick sends the newest payload
    const auto sent = Commands();
    EXPECT_EQ(sent[1], "02");
    EXPECT_EQ(sent[2], "02");
}

}  // namespace
}  // namespace scanbench::testing
