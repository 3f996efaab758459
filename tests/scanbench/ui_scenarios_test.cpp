// The shared UI scenarios (ui_scenarios.h) on the Qt face, in process, in
// Chinese, against a virtual scanner of the test's own: the same table the
// Win32 face runs from outside under Wine.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "bench_fixture.h"
#include "dialog/template_builder.h"
#include "ui_scenarios.h"

namespace scanbench::testing {
namespace {

using scanwire::testing::UniqueIds;
using namespace scanbench::uitest;

std::u16string U16(const QString& text) { return text.toStdU16String(); }

// Adapts the dialog to the interface the scenarios drive. Controls are looked up by ID on each
// call, so nothing here goes stale when the dialog changes one. The scenarios run in the dialog's
// own thread, so the bench makes progress on its timer and messages while WaitFor spins the event
// loop.
class QtBench : public BenchUnderTest {
public:
    explicit QtBench(CScanbenchDlg& dialog) : dialog_(dialog) {}

    // The casts are tried in turn and give null for another type, so the first match decides. A
    // control of no listed type yields a text that shows up plainly in a failed comparison.
    std::u16string Text(int id) const override {
        QWidget* control = Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return U16(edit->text());
        if (auto* button = qobject_cast<QAbstractButton*>(control)) return U16(button->text());
        if (auto* box = qobject_cast<QGroupBox*>(control)) return U16(box->title());
        if (auto* label = qobject_cast<QLabel*>(control)) return U16(label->text());
        if (auto* combo = qobject_cast<QComboBox*>(control)) return U16(combo->currentText());
        return u"<no text>";
    }
    void SetText(int id, const std::u16string& text) override {
        qobject_cast<QLineEdit*>(Control(id))->setText(QString::fromStdU16String(text));
    }
    void Click(int id) override { QTest::mouseClick(qobject_cast<QAbstractButton*>(Control(id)), Qt::LeftButton); }
    void Select(int id, int index) override {
        auto* combo = qobject_cast<QComboBox*>(Control(id));
        // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the
        // user, so it is emitted by hand after the index is in place.
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // what a user's choice sends
    }
    bool Enabled(int id) const override { return Control(id)->isEnabled(); }
    // isHidden asks for the control's own state; isVisible would also be false while a parent is
    // not shown.
    bool Visible(int id) const override { return !Control(id)->isHidden(); }
    bool Checked(int id) const override { return qobject_cast<QAbstractButton*>(Control(id))->isChecked(); }
    std::vector<std::u16string> LogLines() const override {
        // Splitting keeps empty parts: an empty log gives one empty entry, and "a\n" gives "a" and
        // an empty one. Dropping that last entry leaves zero lines and one line.
        QStringList lines = qobject_cast<QPlainTextEdit*>(Control(ids::EditLog))->toPlainText().split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        std::vector<std::u16string> result;
        for (const auto& line : lines) result.push_back(U16(line));
        return result;
    }
    bool WaitFor(const std::function<bool()>& condition, milliseconds limit) override {
        return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
    }

private:
    QWidget* Control(int id) const {
        QWidget* control = ControlWithId(dialog_, id);
        // EXPECT_NE records the failure with the ID but does not stop the test.
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }

    CScanbenchDlg& dialog_;
};

class QtScanner : public ScannerUnderTest {
public:
    explicit QtScanner(TestScanner& scanner) : scanner_(scanner) {}
    void Run(const std::string& command) override { scanner_.Run(command); }
    std::vector<std::string> Lines(const std::string& prefix) const override { return scanner_.events().Lines(prefix); }

private:
    TestScanner& scanner_;
};

// Four digits, padded with zeros and in capitals: 0x5C3 becomes "05C3".
std::u16string HexId(int id) { return U16(QStringLiteral("%1").arg(id, 4, 16, QChar(u'0')).toUpper()); }

using UiScenariosTest = BenchTest;

TEST_F(UiScenariosTest, TheSharedTableRunsOnTheQtFace) {
    MakeDialog("zh_CN.UTF-8");
    TestScanner scanner(UniqueIds());
    scanner.Run("serial 53572D42454E43482D30303030303432");
    QtBench bench(*dialog_);
    QtScanner scannerUnderTest(scanner);
    Rig rig{bench, scannerUnderTest, HexId(scanner.ids().vid), HexId(scanner.ids().pid)};
    // ADD_FAILURE is not fatal, so a failed check lets its scenario and the ones after it go on;
    // the trace in the loop names the scenario it came from.
    SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
    for (const auto& [name, scenario] : SharedScenarios()) {
        SCOPED_TRACE(name);
        scenario(rig);
    }
    SetFailureSink({});
}

}  // namespace
}  // namespace scanbench::testing
