// The bench's one dialog. Its handlers live with the panels they serve:
// dialog/ (start-up, languages, log, closing), device/ (device commands),
// receive/ (receive display) and send/ (send panel).
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <memory>

#include "dialog/dialog_template.h"
#include "dialog/texts.h"
#include "send/payload.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace scanbench {

class DeviceDataEvent;

class CScanbenchDlg : public QDialog {
public:
    CScanbenchDlg();  // no parent window
    ~CScanbenchDlg() override;

    CScanbenchDlg(const CScanbenchDlg&) = delete;
    CScanbenchDlg& operator=(const CScanbenchDlg&) = delete;

    // The one way of reporting: `text` as one line of the log pane, and
    // `byteCount` (0 for status messages) added to the byte counter.
    bool AppendLog(const QString& text, int byteCount);

    // Whether timer 1 runs; the send button's label tells the rest of the
    // auto-send state.
    bool AutoSendTimerRunning() const { return m_nTimer1 != 0; }

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;

private:
    static constexpr int Timer1 = 1;
    static constexpr unsigned IDM_ABOUTBOX = 0x0010;
    static constexpr int RecvBufSize = 8192;

    // Start-up, languages, log, closing.
    void CreateControls();
    void DoDataExchange();
    void ConnectMessageMap();
    bool OnInitDialog();
    void ApplyLanguage(int language);
    void OnSelchangeLanguage();
    void OnBnClickedClear();
    void OnSysCommand(unsigned commandId);
    void OnClose();
    void RunClosingSequence();
    QString Text(const Bilingual& text) const { return text.In(m_nLanguage); }

    // Device commands.
    void OnBnClickedOpenClose();
    void OnBnClickedReadSn();
    void OnBnClickedConnectStatus();
    void OnBnClickedSetTimeout();
    void OpenTheDevice();
    void CloseTheDevice();

    // Receive display.
    long OnDeviceData(const DeviceDataEvent& message);

    // Send panel.
    void OnBnClickedAutoSend();
    void OnBnClickedSend();
    void OnTimer(int timerId);
    void SetTimer(int timerId, int milliseconds);
    void KillTimer(int timerId);

    // Controls, owned by the dialog as their parent.
    QPushButton* m_btnConnectStatus = nullptr;
    QPushButton* m_btnReadSn = nullptr;
    QPushButton* m_btnOpenClose = nullptr;
    QPushButton* m_btnSend = nullptr;
    QPushButton* m_btnClear = nullptr;
    QCheckBox* m_chkAutoSend = nullptr;
    QCheckBox* m_chkHex = nullptr;
    QComboBox* m_cmbCharset = nullptr;
    QComboBox* m_cmbLanguage = nullptr;
    QLineEdit* m_editInterval = nullptr;
    QLineEdit* m_editPid = nullptr;
    QLineEdit* m_editSendData = nullptr;
    QLineEdit* m_editVid = nullptr;
    QGroupBox* m_grpReceive = nullptr;
    QGroupBox* m_grpSend = nullptr;
    QLabel* m_lblInterval = nullptr;
    QLabel* m_lblCharset = nullptr;

    bool m_bDeviceOpen = false;
    int m_nLanguage = 1;
    std::unique_ptr<std::array<char, SendBufferSize>> m_pSendBuf;
    int m_nSendLen = 0;
    std::unique_ptr<char[]> m_pRecvBuf;
    int m_nRecvBufSize = 0;
    bool m_bAutoSendStopped = true;

    QPlainTextEdit* m_editLog = nullptr;
    QLineEdit* m_editRecvCount = nullptr;
    int m_nRecvCount = 0;
    QLineEdit* m_editTimeout = nullptr;
    QPushButton* m_btnSetTimeout = nullptr;
    QLabel* m_lblTimeout = nullptr;

    // The toolkit's identifier of timer 1 while it runs, else 0.
    int m_nTimer1 = 0;
    // The log pane's length as the edit control counts it: each line with
    // its two line-end characters.
    qsizetype m_nLogLength = 0;
    bool m_bClosingDone = false;
};

}  // namespace scanbench
