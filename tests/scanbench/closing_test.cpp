// The dialog's frame: however it ends, it stops timer 1 and closes the
// device once before its window goes and handles no message afterwards;
// its about box; its fixed layout.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QKeyEvent>
#include <QTest>

#include "bench_fixture.h"
#include "receive/device_data.h"

namespace scanbench::testing {
namespace {

using scanwire::testing::UniqueIds;
using ClosingTest = BenchTest;
using DialogFrameTest = BenchTest;

TEST_F(ClosingTest, EveryWayOutStopsTheTimerAndClosesTheDeviceOnce) {
    const struct {
        const char* way;
        void (*end)(CScanbenchDlg&);
    } cases[] = {
        {"close box", [](CScanbenchDlg& dialog) { dialog.close(); }},
        {"Esc", [](CScanbenchDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"Enter", [](CScanbenchDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); }},
    };
    for (const auto& c : cases) {
        MakeDialog("en_US.UTF-8");
        TestScanner scanner(UniqueIds());
        OpenInBench(scanner);
        Click("m_chkAutoSend");
        SetText("m_editInterval", QStringLiteral("20"));
        SetText("m_editSendData", QStringLiteral("01"));
        Click("m_btnSend");
        ASSERT_TRUE(dialog_->AutoSendTimerRunning()) << c.way;
        TestBenchCallback("late", 4, 0);  // posted, not yet handled
        Find<QWidget>("m_editSendData")->setFocus();

        c.end(*dialog_);
        EXPECT_FALSE(dialog_->isVisible()) << c.way;
        EXPECT_FALSE(dialog_->AutoSendTimerRunning()) << c.way;
        EXPECT_TRUE(scanner.events().WaitFor("closed")) << c.way;
        QCoreApplication::sendPostedEvents(dialog_.get());
        EXPECT_TRUE(LogLines().filter(QStringLiteral("late")).isEmpty()) << c.way;

        dialog_.reset();  // the closing sequence does not run twice
        EXPECT_EQ(scanner.events().Count("closed"), 1) << c.way;
    }
}

TEST_F(ClosingTest, EnterOnAFocusedButtonClicksIt) {
    Find<QWidget>("m_btnSetTimeout")->setFocus();
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Set Timeout failed(Timeout:50-5000ms).")});
}

// ReadSN, ConnectStatus and Send are disabled for their own call, which
// moves the focus on; Enter right after a click must run the same button
// again, not end the bench or click a neighbour.
TEST_F(ClosingTest, EnterAfterAClickRunsAButtonThatDisablesItselfAgain) {
    const struct {
        const char* button;
        const char16_t* data;  // the send box
        const char16_t* line;  // what one run logs, or nullptr for nothing
        const char* command;   // what one run sends, where nothing is logged
    } cases[] = {
        {"m_btnReadSn", u"", u"000102030405060708090A0B0C0D0E0F", nullptr},
        {"m_btnConnectStatus", u"", u"Device is connected", nullptr},
        {"m_btnSend", u"zz", u"Data for sending is not hex", nullptr},
        {"m_btnSend", u"01", nullptr, "01"},
    };
    TestScanner scanner(UniqueIds());
    OpenInBench(scanner);
    scanner.Run("serial 000102030405060708090A0B0C0D0E0F");
    Select("m_cmbCharset", 2);
    for (const auto& c : cases) {
        Click("m_btnClear");
        scanner.events().Clear();
        SetText("m_editSendData", QString::fromUtf16(c.data));

        Click(c.button);
        QWidget* focus = dialog_->focusWidget();  // where a real key press goes
        QTest::keyClick(focus != nullptr ? focus : dialog_.get(), Qt::Key_Return);

        ASSERT_TRUE(dialog_->isVisible()) << c.button;
        EXPECT_EQ(dialog_->focusWidget(), Find<QWidget>(c.button)) << c.button;
        const QStringList once = c.line == nullptr ? QStringList{} : QStringList{QString::fromUtf16(c.line)};
        EXPECT_EQ(LogLines(), once + once) << c.button;
        if (c.command != nullptr) {
            EXPECT_TRUE(scanner.events().WaitForLines("command ", 2)) << c.button;
            EXPECT_EQ(scanner.events().Lines("command "), (std::vector<std::string>{c.command, c.command}))
                << c.button;
        }
    }
}

TEST_F(DialogFrameTest, AboutBoxOpensModallyFromTheMenuAndF1) {
    // Both block in their own loop until closed: look at them from a timer.
    QString menuEntry, aboutCaption;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuEntry = menu->actions().value(0)->text();
            menu->close();
        }
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), dialog_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dialog_.get(), &menuEvent);
    EXPECT_EQ(menuEntry, QStringLiteral("关于 Scanbench(&A)..."));

    QTimer::singleShot(0, [&] {
        if (auto* about = QApplication::activeModalWidget(); about != nullptr && about != dialog_.get()) {
            aboutCaption = about->windowTitle();
            about->close();
        }
    });
    QTest::keyClick(dialog_.get(), Qt::Key_F1);
    EXPECT_EQ(aboutCaption, QStringLiteral("关于 Scanbench"));
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(DialogFrameTest, ResizingMovesNoControl) {
    auto* log = Find<QWidget>("m_editLog");
    const QRect before = log->geometry();
    dialog_->resize(dialog_->size() * 2);
    EXPECT_EQ(log->geometry(), before);
    dialog_->resize(dialog_->size() / 3);
    EXPECT_EQ(log->geometry(), before);
}

}  // namespace
}  // namespace scanbench::testing
