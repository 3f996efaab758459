// The device commands: open/close, serial number, connection state and the
// receive time-out. Each click logs exactly one line.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "dialog/disabled_for_call.h"
#include "dialog/scanbench_dlg.h"
#include "input/numeric_text.h"
#include "receive/device_data.h"
#include "receive/display_text.h"
#include "scanwire/scanwire.h"

namespace scanbench {

namespace {

constexpr int SerialNumberLength = SCANWIRE_SERIAL_NUMBER_LENGTH;

// Each byte taken as the character with its code, then through the ANSI
// code page and back, so the text ends at the first zero byte.
QString SerialNumberAsText(std::array<char, 32>& buffer) {
    std::u16string characters(SerialNumberLength, u'\0');
    for (int i = 0; i < SerialNumberLength; ++i) characters[i] = static_cast<unsigned char>(buffer[i]);

    const int codePage = codepage::SystemAnsiCodePage();
    const std::string ansi = codepage::EncodeFromUtf16(codePage, characters);
    buffer.fill(0);
    std::copy_n(ansi.begin(), std::min(ansi.size(), buffer.size()), buffer.begin());

    return AnsiTextUpToZero(buffer);
}

}  // namespace

void CScanbenchDlg::OnBnClickedOpenClose() {
    if (m_bDeviceOpen) {
        CloseTheDevice();
    } else {
        OpenTheDevice();
    }
}

void CScanbenchDlg::OpenTheDevice() {
    const int vid = HexEditValue(m_editVid->text());
    const int pid = HexEditValue(m_editPid->text());
    if (vid == -1 || pid == -1) {
        AppendLog(Text(texts::BadVidPid), 0);
        return;
    }
    if (!OpenDevice(vid, pid)) {
        AppendLog(Text(texts::OpenFailed), 0);
        return;
    }
    m_btnOpenClose->setText(Text(texts::CloseDevice));
    SetCallback(TestBenchCallback);
    // Clears a stop label left by an auto-send run that ended while closed.
    m_btnSend->setText(Text(texts::Send));
    m_btnSend->setEnabled(true);
    m_btnReadSn->setEnabled(true);
    m_btnConnectStatus->setEnabled(true);
    m_bDeviceOpen = true;
    AppendLog(Text(texts::DeviceOpened), 0);
}

void CScanbenchDlg::CloseTheDevice() {
    m_btnSend->setEnabled(false);
    m_btnReadSn->setEnabled(false);
    m_btnConnectStatus->setEnabled(false);
    CloseDevice();
    m_btnOpenClose->setText(Text(texts::OpenDevice));
    AppendLog(Text(texts::DeviceClosed), 0);
    m_bDeviceOpen = false;
}

void CScanbenchDlg::OnBnClickedReadSn() {
    const DisabledForCall busy(*m_btnReadSn);
    QString line = Text(texts::NoSerialNumber);

    std::array<char, 32> buffer{};
    int length = 0;
    if (GetDeviceSn(buffer.data(), &length) && length == SerialNumberLength) {
        const int charset = m_cmbCharset->currentIndex();
        if (charset == CharsetHex) {
            line = HexText(std::span<const char>(buffer).first(SerialNumberLength));
        } else if (charset == CharsetGbk || charset == CharsetUtf8) {
            line = SerialNumberAsText(buffer);
        }
    }
    AppendLog(line, 0);
}

void CScanbenchDlg::OnBnClickedConnectStatus() {
    const DisabledForCall busy(*m_btnConnectStatus);
    AppendLog(Text(ConnectStaus() ? texts::Connected : texts::Disconnected), 0);
}

void CScanbenchDlg::OnBnClickedSetTimeout() {
    const int timeOut = WideTextToInt(m_editTimeout->text());
    if (timeOut >= SCANWIRE_MIN_RECEIVE_TIMEOUT_MS && timeOut <= SCANWIRE_MAX_RECEIVE_TIMEOUT_MS) {
        SetReceiveTimeOut(timeOut);
        AppendLog(Text(texts::TimeOutSet), 0);
    } else {
        AppendLog(Text(texts::TimeOutOutOfRange), 0);
    }
}

}  // namespace scanbench
