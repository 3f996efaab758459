// The bench's dialog on Qt: a thin face over the dialog's logic
// (dialog/scanbench_logic.h), which it serves the controls of the control
// table by ID. Its own are the window: the keys that end it, the about box
// in the context menu and on F1, the icon, timer 1 as a QObject timer and
// received messages as posted events.
#pragma once

#include <QDialog>
#include <QString>

#include "dialog/dialog_controls.h"
#include "dialog/scanbench_logic.h"

namespace scanbench {

class CScanbenchDlg : public QDialog, public DialogControls {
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

    // The controls, for the logic.
    std::u16string Text(int id) const override;
    void SetText(int id, std::u16string_view text) override;
    void Enable(int id, bool enabled) override;
    void Show(int id, bool shown) override;
    bool HasFocus(int id) const override;
    void SetFocus(int id) override;
    int TextLength(int id) const override;
    void AppendText(int id, std::u16string_view text) override;
    void RaiseTextLimit(int id) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void ResetContent(int id) override;
    void AddString(int id, std::u16string_view item) override;
    void SetCurSel(int id, int index) override;
    int GetCurSel(int id) const override;
    void SetTimer(unsigned timerId, int milliseconds) override;
    void KillTimer(unsigned timerId) override;
    bool PostDeviceData(DeviceDataMessage message) override;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    void ConnectMessageMap();
    void OnSysCommand(unsigned commandId);
    void RunClosingSequence();
    QWidget* Control(int id) const;

    CScanbenchLogic m_logic{*this};
    // The toolkit's identifier of timer 1 while it runs, else 0.
    int m_nTimer1 = 0;
    // The log pane's length as the edit control counts it: each line with
    // its two line-end characters, which the pane keeps as one separator.
    int m_nLogLength = 0;
};

}  // namespace scanbench
