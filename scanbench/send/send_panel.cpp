// The send panel: a payload built from the data edit, sent once or on
// timer 1 until stopped or until a send fails.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "codepage/ansi_code_page.h"
#include "dialog/disabled_for_call.h"
#include "dialog/scanbench_dlg.h"
#include "input/numeric_text.h"
#include "scanwire/scanwire.h"

namespace scanbench {

void CScanbenchDlg::OnBnClickedAutoSend() {
    // Follows the language box, which always shows the current language.
    m_lblInterval->setText(texts::Interval.In(m_cmbLanguage->currentIndex() != 0 ? 1 : 0));
    const bool show = m_chkAutoSend->isChecked();
    m_lblInterval->setVisible(show);
    m_editInterval->setVisible(show);
}

void CScanbenchDlg::OnBnClickedSend() {
    // The label, not the flag, decides: a Halted run still shows the stop label.
    if (m_btnSend->text() == Text(texts::StopSending)) {
        if (!m_bAutoSendStopped) {
            KillTimer(Timer1);
            m_bAutoSendStopped = true;
        }
        m_btnSend->setText(Text(texts::Send));
        return;
    }

    int interval = 0;
    if (m_chkAutoSend->isChecked()) {
        interval = WideTextToInt(m_editInterval->text());
        if (interval <= 1) {
            AppendLog(Text(texts::IntervalNotAccepted), 0);
            return;
        }
    }

    const QString data = m_editSendData->text();
    if (data.isEmpty()) {
        AppendLog(Text(texts::SendDataEmpty), 0);
        return;
    }

    const DisabledForCall busy(*m_btnSend);
    const PayloadResult built = m_chkHex->isChecked()
                                    ? BuildHexPayload(data, *m_pSendBuf, m_nSendLen)
                                    : BuildTextPayload(data, codepage::SystemAnsiCodePage(), *m_pSendBuf, m_nSendLen);
    if (built != PayloadResult::Built) {
        AppendLog(Text(built == PayloadResult::NotHex ? texts::SendDataNotHex : texts::SendDataTooLong), 0);
        return;
    }

    if (WriteUsb(m_pSendBuf->data(), static_cast<unsigned long>(m_nSendLen))) {
        if (m_chkAutoSend->isChecked()) {
            SetTimer(Timer1, interval);
            m_bAutoSendStopped = false;
            m_btnSend->setText(Text(texts::StopSending));
        }
    } else {
        AppendLog(Text(texts::SendFailed), 0);
    }
}

void CScanbenchDlg::OnTimer(int timerId) {
    if (timerId != Timer1) return;
    // A failed tick halts quietly; the stop label stays for the user to clear.
    if (!WriteUsb(m_pSendBuf->data(), static_cast<unsigned long>(m_nSendLen)) && !m_bAutoSendStopped) {
        KillTimer(Timer1);
        m_bAutoSendStopped = true;
    }
}

}  // namespace scanbench
