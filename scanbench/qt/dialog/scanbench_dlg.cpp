#include "dialog/scanbench_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialog/about_dlg.h"
#include "dialog/control_ids.h"
#include "dialog/program_icon.h"
#include "dialog/template_builder.h"
#include "os/handover.h"
#include "receive/device_data.h"

namespace scanbench {

namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The pane keeps a line end as one separator; the log writes "\r\n".
QString AsPaneText(std::u16string_view text) {
    QString pane = ToQString(text);
    pane.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return pane;
}

}  // namespace

CScanbenchDlg::CScanbenchDlg() : QDialog(nullptr) {
    // A caption, a menu and a sizing border, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(DialogFont());
    CreateControls();
    ConnectMessageMap();
    setWindowIcon(ProgramIcon());
    if (m_logic.OnInitDialog()) Control(ids::EditVid)->setFocus();
}

CScanbenchDlg::~CScanbenchDlg() {
    // However the dialog goes, the device is closed before its window.
    RunClosingSequence();
}

void CScanbenchDlg::CreateControls() { BuildFromTemplate(*this, MainDialogTemplate()); }

QWidget* CScanbenchDlg::Control(int id) const { return ControlWithId(*this, id); }

// Control notifications in the dialog's order; paint, timer, device data and
// close arrive as the event handlers below.
void CScanbenchDlg::ConnectMessageMap() {
    auto* language = qobject_cast<QComboBox*>(Control(ids::CmbLanguage));
    connect(language, &QComboBox::activated, this, [this] { m_logic.OnSelChange(ids::CmbLanguage); });
    for (const int id : {ids::ChkAutoSend, ids::BtnOpenClose, ids::BtnReadSn, ids::BtnClear, ids::BtnConnectStatus,
                         ids::BtnSend, ids::BtnSetTimeout}) {
        auto* button = qobject_cast<QAbstractButton*>(Control(id));
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_logic.OnBnClicked(id); });
    }
}

bool CScanbenchDlg::AppendLog(const QString& text, int byteCount) {
    return m_logic.AppendLog(text.toStdU16String(), byteCount);
}

std::u16string CScanbenchDlg::Text(int id) const {
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdU16String();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdU16String();
    if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title().toStdU16String();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdU16String();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText().toStdU16String();
    if (auto* pane = qobject_cast<QPlainTextEdit*>(control)) {
        return pane->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdU16String();
    }
    return {};
}

void CScanbenchDlg::SetText(int id, std::u16string_view text) {
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(ToQString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ToQString(text));
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
        box->setTitle(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ToQString(text));
    } else if (auto* pane = qobject_cast<QPlainTextEdit*>(control)) {
        pane->setPlainText(AsPaneText(text));
        m_nLogLength = static_cast<int>(text.size());
        pane->moveCursor(QTextCursor::End);
        pane->ensureCursorVisible();
    }
}

void CScanbenchDlg::Enable(int id, bool enabled) { Control(id)->setEnabled(enabled); }
void CScanbenchDlg::Show(int id, bool shown) { Control(id)->setVisible(shown); }

// The window's focus widget, not hasFocus(): the dialog keeps track of it
// also while another window is active.
bool CScanbenchDlg::HasFocus(int id) const { return focusWidget() == Control(id); }
void CScanbenchDlg::SetFocus(int id) { Control(id)->setFocus(Qt::OtherFocusReason); }

int CScanbenchDlg::TextLength(int id) const {
    if (qobject_cast<QPlainTextEdit*>(Control(id)) != nullptr) return m_nLogLength;
    return static_cast<int>(Text(id).size());
}

void CScanbenchDlg::AppendText(int id, std::u16string_view text) {
    auto* pane = qobject_cast<QPlainTextEdit*>(Control(id));
    if (pane == nullptr) return;
    pane->moveCursor(QTextCursor::End);
    pane->insertPlainText(AsPaneText(text));
    m_nLogLength += static_cast<int>(text.size());
    pane->moveCursor(QTextCursor::End);
    pane->ensureCursorVisible();
}

// The pane has no text limit to raise.
void CScanbenchDlg::RaiseTextLimit(int) {}

bool CScanbenchDlg::IsChecked(int id) const {
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    return box != nullptr && box->isChecked();
}

void CScanbenchDlg::SetChecked(int id, bool checked) {
    qobject_cast<QAbstractButton*>(Control(id))->setChecked(checked);
}
void CScanbenchDlg::ResetContent(int id) { qobject_cast<QComboBox*>(Control(id))->clear(); }

void CScanbenchDlg::AddString(int id, std::u16string_view item) {
    qobject_cast<QComboBox*>(Control(id))->addItem(ToQString(item));
}

void CScanbenchDlg::SetCurSel(int id, int index) { qobject_cast<QComboBox*>(Control(id))->setCurrentIndex(index); }
int CScanbenchDlg::GetCurSel(int id) const { return qobject_cast<QComboBox*>(Control(id))->currentIndex(); }

void CScanbenchDlg::SetTimer(unsigned timerId, int milliseconds) {
    if (timerId != ids::Timer1) return;
    KillTimer(ids::Timer1);  // arming a running timer again replaces it
    m_nTimer1 = startTimer(milliseconds, Qt::PreciseTimer);
}

void CScanbenchDlg::KillTimer(unsigned timerId) {
    if (timerId != ids::Timer1 || m_nTimer1 == 0) return;
    killTimer(m_nTimer1);
    m_nTimer1 = 0;
}

bool CScanbenchDlg::PostDeviceData(DeviceDataMessage message) {
    auto event = std::make_unique<DeviceDataEvent>(std::move(message));
    scanwire::os::MarkHandedOver(event.get());           // ordered by Qt's queue, which TSan cannot see
    QCoreApplication::postEvent(this, event.release());  // the queue owns it from here
    return true;
}

// There is no system menu: the about entry sits in the dialog's context
// menu and on F1, with the same text and command.
void CScanbenchDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(ToQString(AboutEntryText), this, [this] { OnSysCommand(ids::IdmAboutBox); });
    menu.exec(event->globalPos());
}

void CScanbenchDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == ids::IdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CScanbenchDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F1:
        OnSysCommand(ids::IdmAboutBox);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks a focused push button and otherwise ends the dialog,
        // like a dialog's OK command.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    default:
        QDialog::keyPressEvent(event);  // Esc ends the dialog
    }
}

void CScanbenchDlg::closeEvent(QCloseEvent* event) {
    RunClosingSequence();
    QDialog::closeEvent(event);
}

// Every way out (close box, Esc, Enter) ends here before the window goes.
void CScanbenchDlg::done(int result) {
    RunClosingSequence();
    QDialog::done(result);
}

void CScanbenchDlg::RunClosingSequence() {
    m_logic.OnClose();
    // Messages posted before the close are never handled: free them now.
    QCoreApplication::removePostedEvents(this, DeviceDataEventType);
}

bool CScanbenchDlg::event(QEvent* event) {
    scanwire::os::MarkTakenOver(event);  // may come from the dispatcher thread
    if (event->type() == DeviceDataEventType) {
        const auto& message = static_cast<const DeviceDataEvent&>(*event);
        m_logic.OnDeviceData(message.Data(), message.Header());
        return true;
    }
    return QDialog::event(event);
}

void CScanbenchDlg::timerEvent(QTimerEvent* event) {
    if (m_nTimer1 != 0 && event->timerId() == m_nTimer1) {
        m_logic.OnTimer(ids::Timer1);
        return;
    }
    QDialog::timerEvent(event);
}

}  // namespace scanbench
