// The log pane with its byte counter, and the two interface languages.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "bench_fixture.h"
#include "receive/device_data.h"

namespace scanbench::testing {
namespace {

using LogTest = BenchTest;

TEST_F(LogTest, CounterStartsAgainAboveTenMillion) {
    const struct {
        int before;
        int added;
        const char* shown;
    } cases[] = {
        {9999990, 20, "20"},        // the sum 10000010 starts the count again
        {9999980, 20, "10000000"},  // exactly the limit stays
        {5, 0, "5"},                // a status line rewrites the unchanged value
    };
    for (const auto& c : cases) {
        Click("m_btnClear");
        dialog_->AppendLog(QStringLiteral("x"), c.before);
        dialog_->AppendLog(QStringLiteral("y"), c.added);
        EXPECT_EQ(TextOf("m_editRecvCount"), QString::fromLatin1(c.shown)) << c.before << " + " << c.added;
    }
}

TEST_F(LogTest, PaneIsReplacedOnceItHoldsMoreThan30720Characters) {
    // Each line takes its text and two line-end characters.
    const struct {
        qsizetype firstLine;
        QStringList after;
    } cases[] = {
        {30718, {QString(30718, u'a'), QStringLiteral("next")}},  // 30720: appended
        {30719, {QStringLiteral("next")}},                          // 30721: replaced
    };
    for (const auto& c : cases) {
        Click("m_btnClear");
        dialog_->AppendLog(QString(c.firstLine, u'a'), 0);
        dialog_->AppendLog(QStringLiteral("next"), 0);
        EXPECT_EQ(LogLines(), c.after) << c.firstLine;
    }
    dialog_->AppendLog(QStringLiteral("one more"), 0);
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("next"), QStringLiteral("one more")}));
}

TEST_F(LogTest, ClearEmptiesThePaneAndTheCounter) {
    dialog_->AppendLog(QStringLiteral("line"), 12);
    Click("m_btnClear");
    EXPECT_EQ(TextOf("m_editRecvCount"), QStringLiteral("0"));
    EXPECT_TRUE(LogLines().isEmpty());
    dialog_->AppendLog(QStringLiteral("again"), 7);
    EXPECT_EQ(TextOf("m_editRecvCount"), QStringLiteral("7"));
}

using LanguageTest = BenchTest;

struct Labels {
    const char16_t* language;
    const char16_t* openClose;
    const char16_t* receiveGroup;
    const char16_t* clear;
    const char16_t* charset;
    const char16_t* connect;
    const char16_t* readSn;
    const char16_t* sendGroup;
    const char16_t* hex;
    const char16_t* autoSend;
    const char16_t* send;
    const char16_t* timeOut;
    const char16_t* setTimeOut;
};

constexpr Labels Chinese{u"中文", u"打开设备", u"信息提示", u"清除", u"编码格式:", u"连接状态", u"读取设备SN",
                         u"发送", u"16进制", u"自动发送", u"发送", u"接收超时(ms):", u"设置"};
constexpr Labels English{u"English", u"OpenDevice", u"Message", u"Clear", u"CharSet:", u"ConnectStatus", u"ReadSN",
                         u"For Sending", u"Hex", u"Auto Send", u"Send", u"RecTimeOut(ms):", u"Set"};

void ExpectLabels(const QWidget& dialog, const Labels& labels) {
    // Labels and buttons have a text, group boxes a title.
    const auto text = [&](const char* name) {
        auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        const QVariant text = widget->property("text");
        return (text.isValid() ? text : widget->property("title")).toString();
    };
    const auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("m_cmbLanguage"));
    EXPECT_EQ(combo->currentText(), QString::fromUtf16(labels.language));
    EXPECT_EQ(text("m_btnOpenClose"), QString::fromUtf16(labels.openClose));
    EXPECT_EQ(text("m_grpReceive"), QString::fromUtf16(labels.receiveGroup));
    EXPECT_EQ(text("m_btnClear"), QString::fromUtf16(labels.clear));
    EXPECT_EQ(text("m_lblCharset"), QString::fromUtf16(labels.charset));
    EXPECT_EQ(text("m_btnConnectStatus"), QString::fromUtf16(labels.connect));
    EXPECT_EQ(text("m_btnReadSn"), QString::fromUtf16(labels.readSn));
    EXPECT_EQ(text("m_grpSend"), QString::fromUtf16(labels.sendGroup));
    EXPECT_EQ(text("m_chkHex"), QString::fromUtf16(labels.hex));
    EXPECT_EQ(text("m_chkAutoSend"), QString::fromUtf16(labels.autoSend));
    EXPECT_EQ(text("m_btnSend"), QString::fromUtf16(labels.send));
    EXPECT_EQ(text("m_lblTimeout"), QString::fromUtf16(labels.timeOut));
    EXPECT_EQ(text("m_btnSetTimeout"), QString::fromUtf16(labels.setTimeOut));
}

TEST_F(LanguageTest, StartsInChineseOnlyWhereTheSystemLocaleIsMainlandChinese) {
    const struct {
        const char* locale;
        const Labels& labels;
        const char16_t* firstMessage;
    } cases[] = {
        {"zh_CN.UTF-8", Chinese, u"超时时间设置失败（超时时间：50-5000ms）."},
        {"zh_TW.UTF-8", English, u"Set Timeout failed(Timeout:50-5000ms)."},
        {"en_US.UTF-8", English, u"Set Timeout failed(Timeout:50-5000ms)."},
    };
    for (const auto& c : cases) {
        MakeDialog(c.locale);
        ExpectLabels(*dialog_, c.labels);
        Click("m_btnSetTimeout");
        EXPECT_EQ(LogLines(), QStringList{QString::fromUtf16(c.firstMessage)}) << c.locale;
        // Texts no language changes.
        EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Scanbench(V1.2)"));
        EXPECT_EQ(Find<QLabel>("lblReceive")->text(), QStringLiteral("Receive:"));
    }
}

TEST_F(LanguageTest, SwitchingRewritesTheLabelsAndTheMessagesThatFollow) {
    Select("m_cmbLanguage", 0);
    ExpectLabels(*dialog_, Chinese);
    Click("m_btnSetTimeout");
    Select("m_cmbLanguage", 1);
    ExpectLabels(*dialog_, English);
    Click("m_btnSetTimeout");
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("超时时间设置失败（超时时间：50-5000ms）."),
                                       QStringLiteral("Set Timeout failed(Timeout:50-5000ms).")}));
}

TEST_F(LanguageTest, IntervalLabelFollowsOnlyWhileAutoSendIsChecked) {
    auto* interval = Find<QLabel>("m_lblInterval");
    EXPECT_TRUE(interval->isHidden());
    Select("m_cmbLanguage", 0);
    EXPECT_EQ(interval->text(), QStringLiteral("Interval(ms):"));  // hidden: left as it was

    Click("m_chkAutoSend");
    EXPECT_FALSE(interval->isHidden());
    EXPECT_EQ(interval->text(), QStringLiteral("间隔(ms):"));
    Select("m_cmbLanguage", 1);
    EXPECT_EQ(interval->text(), QStringLiteral("Interval(ms):"));
    Click("m_chkAutoSend");
    EXPECT_TRUE(interval->isHidden());
}

TEST_F(LanguageTest, SwitchingWhileOpenKeepsTheCloseLabel) {
    TestScanner scanner(scanwire::testing::UniqueIds());
    OpenInBench(scanner);
    Select("m_cmbLanguage", 0);
    EXPECT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("关闭设备"));
    Select("m_cmbLanguage", 1);
    EXPECT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("CloseDevice"));
}

TEST_F(LanguageTest, ReceiveErrorStaysEnglishInChinese) {
    Select("m_cmbLanguage", 0);
    TestBenchCallback("AB", 2, 1);
    ASSERT_TRUE(WaitForLogLines(1));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ABReceive error")});
}

}  // namespace
}  // namespace scanbench::testing
