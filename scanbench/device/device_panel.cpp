// The device commands: open/close, serial number, connection state and the
// receive time-out. Each click logs exactly one line.
#include <algorithm>
#include <array>
#include <string>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "dialog/control_ids.h"
#include "dialog/disabled_for_call.h"
#include "dialog/scanbench_logic.h"
#include "input/typed_numbers.h"
#include "receive/display_text.h"
#include "scanwire/scanwire.h"

namespace scanbench {

namespace {

constexpr int SerialNumberLength = SCANWIRE_SERIAL_NUMBER_LENGTH;

// Each byte taken as the character with its code, then through the ANSI
// code page and back, so the text ends at the first zero byte.
std::u16string SerialNumberAsText(std::array<char, 32>& buffer) {
    std::u16string characters(SerialNumberLength, u'\0');
    for (int i = 0; i < SerialNumberLength; ++i) characters[i] = static_cast<unsigned char>(buffer[i]);

    const std::string ansi = codepage::EncodeFromUtf16(codepage::SystemAnsiCodePage(), characters);
    buffer.fill(0);
    std::copy_n(ansi.begin(), std::min(ansi.size(), buffer.size()), buffer.begin());

    return AnsiTextUpToZero(buffer);
}

}  // namespace

void CScanbenchLogic::OnBnClickedOpenClose() {
    if (m_bDeviceOpen) {
        CloseTheDevice();
    } else {
        OpenTheDevice();
    }
}

void CScanbenchLogic::OpenTheDevice() {
    const int vid = ParseHexId(m_controls.Text(ids::EditVid));
    const int pid = ParseHexId(m_controls.Text(ids::EditPid));
    if (vid == -1 || pid == -1) {
        AppendLog(Text(texts::BadVidPid), 0);
        return;
    }
    if (!OpenDevice(vid, pid)) {
        AppendLog(Text(texts::OpenFailed), 0);
        return;
    }
    m_controls.SetText(ids::BtnOpenClose, Text(texts::CloseDevice));
    SetCallback(TestBenchCallback);
    // Clears a stop label left by an auto-send run that ended while closed.
    m_controls.SetText(ids::BtnSend, Text(texts::Send));
    m_controls.Enable(ids::BtnSend, true);
    m_controls.Enable(ids::BtnReadSn, true);
    m_controls.Enable(ids::BtnConnectStatus, true);
    m_bDeviceOpen = true;
    AppendLog(Text(texts::DeviceOpened), 0);
}

void CScanbenchLogic::CloseTheDevice() {
    m_controls.Enable(ids::BtnSend, false);
    m_controls.Enable(ids::BtnReadSn, false);
    m_controls.Enable(ids::BtnConnectStatus, false);
    CloseDevice();
    m_controls.SetText(ids::BtnOpenClose, Text(texts::OpenDevice));
    AppendLog(Text(texts::DeviceClosed), 0);
    m_bDeviceOpen = false;
}

void CScanbenchLogic::OnBnClickedReadSn() {
    const DisabledForCall busy(m_controls, ids::BtnReadSn);
    std::u16string line = Text(texts::NoSerialNumber);

    std::array<char, 32> buffer{};
    int length = 0;
    if (GetDeviceSn(buffer.data(), &length) && length == SerialNumberLength) {
        const int charset = m_controls.GetCurSel(ids::CmbCharset);
        if (charset == CharsetHex) {
            line = HexText(std::span<const char>(buffer).first(SerialNumberLength));
        } else if (charset == CharsetGbk || charset == CharsetUtf8) {
            line = SerialNumberAsText(buffer);
        }
    }
    AppendLog(line, 0);
}

void CScanbenchLogic::OnBnClickedConnectStatus() {
    const DisabledForCall busy(m_controls, ids::BtnConnectStatus);
    AppendLog(Text(ConnectStaus() ? texts::Connected : texts::Disconnected), 0);
}

void CScanbenchLogic::OnBnClickedSetTimeout() {
    const int timeOut = WideTextToInt(m_controls.Text(ids::EditTimeout));
    if (timeOut >= SCANWIRE_MIN_RECEIVE_TIMEOUT_MS && timeOut <= SCANWIRE_MAX_RECEIVE_TIMEOUT_MS) {
        SetReceiveTimeOut(timeOut);
        AppendLog(Text(texts::TimeOutSet), 0);
    } else {
        AppendLog(Text(texts::TimeOutOutOfRange), 0);
    }
}

}  // namespace scanbench
