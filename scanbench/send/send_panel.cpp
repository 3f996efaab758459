// The send panel: a payload built from the data edit, sent once or on
// timer 1 until stopped or until a send fails.
#include "codepage/ansi_code_page.h"
#include "dialog/control_ids.h"
#include "dialog/disabled_for_call.h"
#include "dialog/scanbench_logic.h"
#include "input/typed_numbers.h"
#include "scanwire/scanwire.h"

namespace scanbench {

void CScanbenchLogic::OnBnClickedAutoSend() {
    // Follows the language box, which always shows the current language.
    m_controls.SetText(ids::LblInterval, texts::Interval.In(m_controls.GetCurSel(ids::CmbLanguage) != 0 ? 1 : 0));
    const bool show = m_controls.IsChecked(ids::ChkAutoSend);
    m_controls.Show(ids::LblInterval, show);
    m_controls.Show(ids::EditInterval, show);
}

void CScanbenchLogic::OnBnClickedSend() {
    // The label, not the flag, decides: a Halted run still shows the stop label.
    if (m_controls.Text(ids::BtnSend) == Text(texts::StopSending)) {
        if (!m_bAutoSendStopped) {
            m_controls.KillTimer(ids::Timer1);
            m_bAutoSendStopped = true;
        }
        m_controls.SetText(ids::BtnSend, Text(texts::Send));
        return;
    }

    const bool autoSend = m_controls.IsChecked(ids::ChkAutoSend);
    int interval = 0;
    if (autoSend) {
        interval = WideTextToInt(m_controls.Text(ids::EditInterval));
        if (interval <= 1) {
            AppendLog(Text(texts::IntervalNotAccepted), 0);
            return;
        }
    }

    const std::u16string data = m_controls.Text(ids::EditSendData);
    if (data.empty()) {
        AppendLog(Text(texts::SendDataEmpty), 0);
        return;
    }

    const DisabledForCall busy(m_controls, ids::BtnSend);
    const PayloadResult built = m_controls.IsChecked(ids::ChkHex)
                                    ? BuildHexPayload(data, *m_pSendBuf, m_nSendLen)
                                    : BuildTextPayload(data, codepage::SystemAnsiCodePage(), *m_pSendBuf, m_nSendLen);
    if (built != PayloadResult::Built) {
        AppendLog(Text(built == PayloadResult::NotHex ? texts::SendDataNotHex : texts::SendDataTooLong), 0);
        return;
    }

    if (WriteUsb(m_pSendBuf->data(), static_cast<unsigned long>(m_nSendLen))) {
        if (autoSend) {
            m_controls.SetTimer(ids::Timer1, interval);
            m_bAutoSendStopped = false;
            m_controls.SetText(ids::BtnSend, Text(texts::StopSending));
        }
    } else {
        AppendLog(Text(texts::SendFailed), 0);
    }
}

void CScanbenchLogic::OnTimer(unsigned timerId) {
    if (timerId != ids::Timer1 || m_pSendBuf == nullptr) return;
    // A failed tick halts quietly; the stop label stays for the user to clear.
    if (!WriteUsb(m_pSendBuf->data(), static_cast<unsigned long>(m_nSendLen)) && !m_bAutoSendStopped) {
        m_controls.KillTimer(ids::Timer1);
        m_bAutoSendStopped = true;
    }
}

}  // namespace scanbench
