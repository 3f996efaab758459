// Start-up, the two languages, the log pane with its byte counter, Clear,
// and the closing sequence.
#include "dialog/scanbench_logic.h"

#include <string>

#include "codepage/ansi_code_page.h"
#include "dialog/control_ids.h"
#include "scanwire/scanwire.h"

namespace scanbench {

namespace {

// The IDs of our scanner; the virtual scanner presents the same by default.
constexpr std::u16string_view DefaultVendorId = u"F5CA";
constexpr std::u16string_view DefaultProductId = u"5C01";

constexpr int RecvCountLimit = 10000000;
constexpr int LogLengthLimit = 30720;
constexpr std::u16string_view LineEnd = u"\r\n";

}  // namespace

bool CScanbenchLogic::OnInitDialog() {
    m_bDeviceOpen = false;
    m_controls.Show(ids::LblInterval, false);
    m_controls.Show(ids::EditInterval, false);
    for (const std::u16string_view item : {u"GBK", u"UTF8", u"HEX"}) m_controls.AddString(ids::CmbCharset, item);
    m_controls.SetCurSel(ids::CmbCharset, 0);
    m_controls.SetText(ids::EditVid, DefaultVendorId);
    m_controls.SetText(ids::EditPid, DefaultProductId);
    m_controls.SetChecked(ids::ChkHex, true);
    m_nLanguage = codepage::SystemDefaultLcid() == codepage::ChineseMainlandLcid ? 0 : 1;
    ApplyLanguage(m_nLanguage);
    m_pSendBuf = std::make_unique<std::array<char, SendBufferSize>>();
    m_nSendLen = 0;
    m_pRecvBuf = std::make_unique_for_overwrite<char[]>(RecvBufSize);
    m_nRecvBufSize = RecvBufSize;
    m_controls.Enable(ids::BtnSend, false);
    m_controls.Enable(ids::BtnReadSn, false);
    m_controls.Enable(ids::BtnConnectStatus, false);
    m_bAutoSendStopped = true;
    m_nRecvCount = 0;
    m_controls.SetText(ids::EditRecvCount, u"0");
    m_controls.RaiseTextLimit(ids::EditLog);  // AppendLog bounds the pane itself
    return true;
}

void CScanbenchLogic::OnBnClicked(int id) {
    switch (id) {
    case ids::ChkAutoSend:
        OnBnClickedAutoSend();
        break;
    case ids::BtnOpenClose:
        OnBnClickedOpenClose();
        break;
    case ids::BtnReadSn:
        OnBnClickedReadSn();
        break;
    case ids::BtnClear:
        OnBnClickedClear();
        break;
    case ids::BtnConnectStatus:
        OnBnClickedConnectStatus();
        break;
    case ids::BtnSend:
        OnBnClickedSend();
        break;
    case ids::BtnSetTimeout:
        OnBnClickedSetTimeout();
        break;
    default:
        break;
    }
}

void CScanbenchLogic::OnSelChange(int id) {
    if (id == ids::CmbLanguage) OnSelchangeLanguage();
}

void CScanbenchLogic::ApplyLanguage(int language) {
    if (language != 0 && language != 1) return;
    m_controls.ResetContent(ids::CmbLanguage);
    m_controls.AddString(ids::CmbLanguage, texts::LanguageChinese.In(language));
    m_controls.AddString(ids::CmbLanguage, texts::LanguageEnglish.In(language));
    m_controls.SetCurSel(ids::CmbLanguage, language);

    m_controls.SetText(ids::BtnOpenClose, (m_bDeviceOpen ? texts::CloseDevice : texts::OpenDevice).In(language));
    m_controls.SetText(ids::GrpReceive, texts::ReceiveGroup.In(language));
    m_controls.SetText(ids::BtnClear, texts::Clear.In(language));
    m_controls.SetText(ids::LblCharset, texts::CharSet.In(language));
    m_controls.SetText(ids::BtnConnectStatus, texts::ConnectStatus.In(language));
    m_controls.SetText(ids::BtnReadSn, texts::ReadSn.In(language));
    m_controls.SetText(ids::GrpSend, texts::SendGroup.In(language));
    m_controls.SetText(ids::ChkHex, texts::Hex.In(language));
    m_controls.SetText(ids::ChkAutoSend, texts::AutoSend.In(language));
    m_controls.SetText(ids::BtnSend, (m_bAutoSendStopped ? texts::Send : texts::StopSending).In(language));
    if (m_controls.IsChecked(ids::ChkAutoSend)) m_controls.SetText(ids::LblInterval, texts::Interval.In(language));
    m_controls.SetText(ids::LblTimeout, texts::ReceiveTimeOut.In(language));
    m_controls.SetText(ids::BtnSetTimeout, texts::SetTimeOut.In(language));
}

void CScanbenchLogic::OnSelchangeLanguage() {
    m_nLanguage = m_controls.GetCurSel(ids::CmbLanguage);
    ApplyLanguage(m_nLanguage);
}

bool CScanbenchLogic::AppendLog(std::u16string_view text, int byteCount) {
    m_nRecvCount += byteCount;
    if (m_nRecvCount > RecvCountLimit) m_nRecvCount = byteCount;
    const std::string count = std::to_string(m_nRecvCount);
    m_controls.SetText(ids::EditRecvCount, std::u16string(count.begin(), count.end()));

    std::u16string line(text);
    line += LineEnd;
    if (m_controls.TextLength(ids::EditLog) > LogLengthLimit) {
        m_controls.SetText(ids::EditLog, line);  // the older lines go
    } else {
        m_controls.AppendText(ids::EditLog, line);
    }
    return true;
}

void CScanbenchLogic::OnBnClickedClear() {
    m_nRecvCount = 0;
    m_controls.SetText(ids::EditRecvCount, u"0");
    m_controls.SetText(ids::EditLog, u"");
}

void CScanbenchLogic::OnClose() {
    if (m_bClosingDone) return;
    m_bClosingDone = true;
    if (!m_bAutoSendStopped) {
        m_controls.KillTimer(ids::Timer1);
        m_bAutoSendStopped = true;
    }
    if (m_bDeviceOpen) {
        CloseDevice();  // no callback comes after it returns
        m_bDeviceOpen = false;
    }
    m_pSendBuf.reset();
    m_pRecvBuf.reset();
}

}  // namespace scanbench
