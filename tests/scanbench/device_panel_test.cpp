// Opening and closing by typed IDs, the serial number, the connection state
// and the receive time-out, against a virtual scanner.
#include <QPushButton>

#include "bench_fixture.h"
#include "report_hex.h"

namespace scanbench::testing {
namespace {

using scanwire::testing::UniqueIds;
using DevicePanelTest = BenchTest;

TEST_F(DevicePanelTest, BadIdsGiveOneErrorLineAndNoOpen) {
    const struct {
        const char16_t* vid;
        const char16_t* pid;
    } cases[] = {{u"0x12", u"5C01"}, {u" 12", u"5C01"}, {u"12h", u"zz"}, {u"F5CA", u"ffffffff"}};
    for (const auto& c : cases) {
        Click("m_btnClear");
        SetText("m_editVid", QString::fromUtf16(c.vid));
        SetText("m_editPid", QString::fromUtf16(c.pid));
        Click("m_btnOpenClose");
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Open failed,VID/PID is error ")});
        EXPECT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("OpenDevice"));
    }
}

TEST_F(DevicePanelTest, FailedOpenLeavesTheDeviceButtonsDisabled) {
    const auto nobody = UniqueIds(7);  // no scanner presents these
    SetText("m_editVid", QString::number(nobody.vid, 16));
    SetText("m_editPid", QString::number(nobody.pid, 16));
    Click("m_btnOpenClose");
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Open device failed")});
    EXPECT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("OpenDevice"));
    for (const char* name : {"m_btnSend", "m_btnReadSn", "m_btnConnectStatus"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(DevicePanelTest, OpenAndCloseSwitchButtonsAndLabels) {
    TestScanner scanner(UniqueIds());
    Find<QPushButton>("m_btnSend")->setText(QStringLiteral("Stop"));  // left from an earlier auto-send run
    OpenInBench(scanner);
    EXPECT_EQ(TextOf("m_btnSend"), QStringLiteral("Send"));
    for (const char* name : {"m_btnSend", "m_btnReadSn", "m_btnConnectStatus"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
    Click("m_btnConnectStatus");
    Click("m_btnOpenClose");
    EXPECT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("OpenDevice"));
    EXPECT_FALSE(Find<QWidget>("m_btnReadSn")->isEnabled());
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Device open success"), QStringLiteral("Device is connected"),
                                       QStringLiteral("Device closed")}));
    EXPECT_TRUE(scanner.events().WaitFor("closed"));
}

TEST_F(DevicePanelTest, SerialNumberIsLoggedAsHexOrAsTextUpToItsFirstZero) {
    const struct {
        const char* serial;  // the scanner's 16 bytes, as hex
        int charset;
        const char16_t* line;
    } cases[] = {
        {"000102030405060708090A0B0C0D0E0F", 2, u"000102030405060708090A0B0C0D0E0F"},
        {"41423132000000000000000000000000", 0, u"AB12"},
        {"41423132000000000000000000000000", 1, u"AB12"},
        {"00414243444546474849505152535455", 0, u""},
    };
    TestScanner scanner(UniqueIds());
    OpenInBench(scanner);
    for (const auto& c : cases) {
        Click("m_btnClear");
        scanner.Run(std::string("serial ") + c.serial);
        Select("m_cmbCharset", c.charset);
        Click("m_btnReadSn");
        EXPECT_EQ(LogLines(), QStringList{QString::fromUtf16(c.line)}) << c.serial;
        EXPECT_TRUE(Find<QWidget>("m_btnReadSn")->isEnabled());
    }
}

TEST_F(DevicePanelTest, UnansweredRequestsReportFailure) {
    TestScanner scanner(UniqueIds());
    OpenInBench(scanner);
    scanner.Run("answer none");
    Click("m_btnClear");
    Click("m_btnReadSn");
    Click("m_btnConnectStatus");
    EXPECT_EQ(LogLines(),
              (QStringList{QStringLiteral("Get device sn failed"), QStringLiteral("Device is disconnected")}));
    EXPECT_TRUE(Find<QWidget>("m_btnReadSn")->isEnabled());
    EXPECT_TRUE(Find<QWidget>("m_btnConnectStatus")->isEnabled());
}

TEST_F(DevicePanelTest, TimeOutIsSetOnlyWithin50To5000) {
    const struct {
        const char16_t* text;
        bool accepted;
    } cases[] = {{u"49", false}, {u"5001", false}, {u"", false}, {u"50", true}, {u"0050", true}, {u"5000", true}};
    for (const auto& c : cases) {
        Click("m_btnClear");
        SetText("m_editTimeout", QString::fromUtf16(c.text));
        Click("m_btnSetTimeout");
        EXPECT_EQ(LogLines(), QStringList{c.accepted ? QStringLiteral("Set Timeout successed.")
                                                     : QStringLiteral("Set Timeout failed(Timeout:50-5000ms).")})
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(DevicePanelTest, TimeOutSetWhileClosedHoldsAtTheNextOpen) {
    SetText("m_editTimeout", QStringLiteral("1000"));
    Click("m_btnSetTimeout");
    TestScanner scanner(UniqueIds());
    OpenInBench(scanner);
    Click("m_btnClear");
    // A message whose second fragment comes 400 ms late is still whole.
    scanner.Run("report " + scanwire::testing::ScanReport("AB", 1));
    scanner.Run("sleep 400");
    scanner.Run("report " + scanwire::testing::ScanReport("CD", 0));
    ASSERT_TRUE(WaitForLogLines(1));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ABCD")});
}

}  // namespace
}  // namespace scanbench::testing
