#include "dialog/scanbench_dlg.h"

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

#include "codepage/ansi_code_page.h"
#include "dialog/about_dlg.h"
#include "dialog/program_icon.h"
#include "dialog/template_builder.h"
#include "os/handover.h"
#include "receive/device_data.h"
#include "scanwire/scanwire.h"

namespace scanbench {

namespace {

// The IDs of our scanner; the virtual scanner presents the same by default.
constexpr QStringView DefaultVendorId = u"F5CA";
constexpr QStringView DefaultProductId = u"5C01";

constexpr int RecvCountLimit = 10000000;
constexpr qsizetype LogLengthLimit = 30720;
constexpr QStringView LineEnd = u"\r\n";

}  // namespace

CScanbenchDlg::CScanbenchDlg() : QDialog(nullptr) {
    // A caption, a menu and a sizing border, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(DialogFont());
    CreateControls();
    DoDataExchange();
    ConnectMessageMap();
    OnInitDialog();
}

CScanbenchDlg::~CScanbenchDlg() {
    // However the dialog goes, the device is closed before its window.
    RunClosingSequence();
}

void CScanbenchDlg::CreateControls() { BuildFromTemplate(*this, MainDialogTemplate()); }

void CScanbenchDlg::DoDataExchange() {
    m_btnConnectStatus = BindControl<QPushButton>(*this, 1009);
    m_btnReadSn = BindControl<QPushButton>(*this, 1008);
    m_btnOpenClose = BindControl<QPushButton>(*this, 1004);
    m_btnSend = BindControl<QPushButton>(*this, 1013);
    m_btnClear = BindControl<QPushButton>(*this, 1006);
    m_chkAutoSend = BindControl<QCheckBox>(*this, 1012);
    m_chkHex = BindControl<QCheckBox>(*this, 1011);
    m_cmbCharset = BindControl<QComboBox>(*this, 1007);
    m_cmbLanguage = BindControl<QComboBox>(*this, 1003);
    m_editInterval = BindControl<QLineEdit>(*this, 1015);
    m_editPid = BindControl<QLineEdit>(*this, 1001);
    m_editSendData = BindControl<QLineEdit>(*this, 1010);
    m_editVid = BindControl<QLineEdit>(*this, 1000);
    m_grpReceive = BindControl<QGroupBox>(*this, 1016);
    m_grpSend = BindControl<QGroupBox>(*this, 1019);
    m_lblInterval = BindControl<QLabel>(*this, 1018);
    m_lblCharset = BindControl<QLabel>(*this, 1017);
    m_editLog = BindControl<QPlainTextEdit>(*this, 1020);
    m_editRecvCount = BindControl<QLineEdit>(*this, 1021);
    m_editTimeout = BindControl<QLineEdit>(*this, 1022);
    m_btnSetTimeout = BindControl<QPushButton>(*this, 1023);
    m_lblTimeout = BindControl<QLabel>(*this, 1024);
}

// Control notifications in the dialog's order; paint, timer, device data and
// close arrive as the event handlers below.
void CScanbenchDlg::ConnectMessageMap() {
    connect(m_cmbLanguage, &QComboBox::activated, this, [this] { OnSelchangeLanguage(); });
    connect(m_chkAutoSend, &QCheckBox::clicked, this, [this] { OnBnClickedAutoSend(); });
    connect(m_btnOpenClose, &QPushButton::clicked, this, [this] { OnBnClickedOpenClose(); });
    connect(m_btnReadSn, &QPushButton::clicked, this, [this] { OnBnClickedReadSn(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    connect(m_btnConnectStatus, &QPushButton::clicked, this, [this] { OnBnClickedConnectStatus(); });
    connect(m_btnSend, &QPushButton::clicked, this, [this] { OnBnClickedSend(); });
    connect(m_btnSetTimeout, &QPushButton::clicked, this, [this] { OnBnClickedSetTimeout(); });
}

bool CScanbenchDlg::OnInitDialog() {
    setWindowIcon(ProgramIcon());
    m_bDeviceOpen = false;
    m_lblInterval->hide();
    m_editInterval->hide();
    m_cmbCharset->addItems({QStringLiteral("GBK"), QStringLiteral("UTF8"), QStringLiteral("HEX")});
    m_cmbCharset->setCurrentIndex(0);
    m_editVid->setText(DefaultVendorId.toString());
    m_editPid->setText(DefaultProductId.toString());
    m_chkHex->setChecked(true);
    m_nLanguage = codepage::SystemDefaultLcid() == codepage::ChineseMainlandLcid ? 0 : 1;
    ApplyLanguage(m_nLanguage);
    m_pSendBuf = std::make_unique<std::array<char, SendBufferSize>>();
    m_nSendLen = 0;
    m_pRecvBuf = std::make_unique_for_overwrite<char[]>(RecvBufSize);
    m_nRecvBufSize = RecvBufSize;
    m_btnSend->setEnabled(false);
    m_btnReadSn->setEnabled(false);
    m_btnConnectStatus->setEnabled(false);
    m_bAutoSendStopped = true;
    m_nRecvCount = 0;
    m_editRecvCount->setText(QStringLiteral("0"));
    // The log pane has no text limit to raise: AppendLog bounds it.
    m_editVid->setFocus();
    return true;
}

void CScanbenchDlg::ApplyLanguage(int language) {
    if (language != 0 && language != 1) return;
    m_cmbLanguage->clear();
    m_cmbLanguage->addItem(texts::LanguageChinese.In(language));
    m_cmbLanguage->addItem(texts::LanguageEnglish.In(language));
    m_cmbLanguage->setCurrentIndex(language);

    m_btnOpenClose->setText((m_bDeviceOpen ? texts::CloseDevice : texts::OpenDevice).In(language));
    m_grpReceive->setTitle(texts::ReceiveGroup.In(language));
    m_btnClear->setText(texts::Clear.In(language));
    m_lblCharset->setText(texts::CharSet.In(language));
    m_btnConnectStatus->setText(texts::ConnectStatus.In(language));
    m_btnReadSn->setText(texts::ReadSn.In(language));
    m_grpSend->setTitle(texts::SendGroup.In(language));
    m_chkHex->setText(texts::Hex.In(language));
    m_chkAutoSend->setText(texts::AutoSend.In(language));
    m_btnSend->setText((m_bAutoSendStopped ? texts::Send : texts::StopSending).In(language));
    if (m_chkAutoSend->isChecked()) m_lblInterval->setText(texts::Interval.In(language));
    m_lblTimeout->setText(texts::ReceiveTimeOut.In(language));
    m_btnSetTimeout->setText(texts::SetTimeOut.In(language));
}

void CScanbenchDlg::OnSelchangeLanguage() {
    m_nLanguage = m_cmbLanguage->currentIndex();
    ApplyLanguage(m_nLanguage);
}

bool CScanbenchDlg::AppendLog(const QString& text, int byteCount) {
    m_nRecvCount += byteCount;
    if (m_nRecvCount > RecvCountLimit) m_nRecvCount = byteCount;
    m_editRecvCount->setText(QString::number(m_nRecvCount));

    // The pane shows lines; the toolkit keeps their ends as its own
    // separators, so the length counts each line end as the two characters
    // it takes in the log's text.
    if (m_nLogLength > LogLengthLimit) {
        m_editLog->setPlainText(text + u'\n');
        m_nLogLength = text.size() + LineEnd.size();
    } else {
        m_editLog->moveCursor(QTextCursor::End);
        m_editLog->insertPlainText(text + u'\n');
        m_nLogLength += text.size() + LineEnd.size();
    }
    m_editLog->moveCursor(QTextCursor::End);
    m_editLog->ensureCursorVisible();
    return true;
}

void CScanbenchDlg::OnBnClickedClear() {
    m_nRecvCount = 0;
    m_editRecvCount->setText(QStringLiteral("0"));
    m_editLog->clear();
    m_nLogLength = 0;
}

// There is no system menu: the about entry sits in the dialog's context
// menu and on F1, with the same text and command.
void CScanbenchDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(AboutEntryText.toString(), this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(event->globalPos());
}

void CScanbenchDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CScanbenchDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F1:
        OnSysCommand(IDM_ABOUTBOX);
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
    OnClose();
    QDialog::closeEvent(event);
}

void CScanbenchDlg::OnClose() { RunClosingSequence(); }

// Every way out (close box, Esc, Enter) ends here before the window goes.
void CScanbenchDlg::done(int result) {
    RunClosingSequence();
    QDialog::done(result);
}

void CScanbenchDlg::RunClosingSequence() {
    if (m_bClosingDone) return;
    m_bClosingDone = true;
    if (!m_bAutoSendStopped) {
        KillTimer(Timer1);
        m_bAutoSendStopped = true;
    }
    if (m_bDeviceOpen) {
        CloseDevice();  // no callback comes after it returns
        m_bDeviceOpen = false;
    }
    m_pSendBuf.reset();
    m_pRecvBuf.reset();
    // Messages posted before the close are never handled: free them now.
    QCoreApplication::removePostedEvents(this, DeviceDataEventType);
}

bool CScanbenchDlg::event(QEvent* event) {
    scanwire::os::MarkTakenOver(event);  // may come from the dispatcher thread
    if (event->type() == DeviceDataEventType) {
        OnDeviceData(static_cast<const DeviceDataEvent&>(*event));
        return true;
    }
    return QDialog::event(event);
}

void CScanbenchDlg::timerEvent(QTimerEvent* event) {
    if (m_nTimer1 != 0 && event->timerId() == m_nTimer1) {
        OnTimer(Timer1);
        return;
    }
    QDialog::timerEvent(event);
}

void CScanbenchDlg::SetTimer(int timerId, int milliseconds) {
    if (timerId != Timer1) return;
    KillTimer(Timer1);  // arming a running timer again replaces it
    m_nTimer1 = startTimer(milliseconds, Qt::PreciseTimer);
}

void CScanbenchDlg::KillTimer(int timerId) {
    if (timerId != Timer1 || m_nTimer1 == 0) return;
    killTimer(m_nTimer1);
    m_nTimer1 = 0;
}

}  // namespace scanbench
