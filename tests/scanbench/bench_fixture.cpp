#include "bench_fixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "codepage/ansi_code_page.h"
#include "receive/device_data.h"
#include "scanwire/scanwire.h"

namespace scanbench::testing {

void BenchTest::SetUp() { MakeDialog("en_US.UTF-8"); }

void BenchTest::TearDown() {
    dialog_.reset();  // closes the device first, as the program's exit does
    SetMainWindow(nullptr);
    codepage::UseSystemLocale({});  // back to the system's own
    SetReceiveTimeOut(100);  // the library keeps it across opens
}

void BenchTest::MakeDialog(std::string_view locale) {
    SetMainWindow(nullptr);
    dialog_.reset();
    codepage::UseSystemLocale(locale);
    dialog_ = std::make_unique<CScanbenchDlg>();
    SetMainWindow(dialog_.get());
    dialog_->show();
}

QString BenchTest::TextOf(const char* objectName) const {
    auto* control = dialog_->findChild<QWidget*>(QString::fromLatin1(objectName));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    return control == nullptr ? QStringLiteral("<no control>") : control->property("text").toString();
}

void BenchTest::SetText(const char* objectName, const QString& text) { Find<QLineEdit>(objectName)->setText(text); }

void BenchTest::Click(const char* objectName) { QTest::mouseClick(Find<QAbstractButton>(objectName), Qt::LeftButton); }

void BenchTest::Select(const char* comboName, int index) {
    auto* combo = Find<QComboBox>(comboName);
    combo->setCurrentIndex(index);
    emit combo->activated(index);  // what a user's choice sends
}

QStringList BenchTest::LogLines() const {
    QStringList lines = Find<QPlainTextEdit>("m_editLog")->toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

bool BenchTest::WaitForLogLines(qsizetype count, int milliseconds) {
    return QTest::qWaitFor([&] { return LogLines().size() >= count; }, milliseconds);
}

void BenchTest::OpenInBench(TestScanner& scanner) {
    SetText("m_editVid", QStringLiteral("%1").arg(scanner.ids().vid, 4, 16, QChar(u'0')));
    SetText("m_editPid", QStringLiteral("%1").arg(scanner.ids().pid, 4, 16, QChar(u'0')));
    Click("m_btnOpenClose");
    ASSERT_EQ(TextOf("m_btnOpenClose"), QStringLiteral("CloseDevice"));
}

}  // namespace scanbench::testing
