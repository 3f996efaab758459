// Shows each received message as one line of the log pane, decoded the way
// the character-set box says when the message is handled.
#include <QComboBox>
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "dialog/scanbench_dlg.h"
#include "receive/device_data.h"
#include "receive/text_conversion.h"

namespace scanbench {

namespace {

enum Charset { Gbk = 0, Utf8 = 1, Hex = 2 };

// The receive buffer up to its first zero byte, in the thread's ANSI code page.
QString AnsiTextOf(const char* buffer, int size) {
    const auto length = static_cast<std::size_t>(std::find(buffer, buffer + size, '\0') - buffer);
    return QString::fromStdU16String(
        codepage::DecodeToUtf16(codepage::SystemAnsiCodePage(), std::span<const char>(buffer, length)));
}

QString HexTextOf(std::span<const char> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<qsizetype>(2 * bytes.size()));
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += QChar(Digits[value >> 4]);
        text += QChar(Digits[value & 0x0F]);
    }
    return text;
}

}  // namespace

long CScanbenchDlg::OnDeviceData(const DeviceDataEvent& message) {
    // After the closing sequence nothing is handled; the event frees itself.
    if (m_pRecvBuf == nullptr) return 0;

    QString text;
    const std::uint32_t length = message.Header().Length();
    const std::uint8_t status = message.Header().Status();
    if (length == 0) return 0;

    char* recvBuf = m_pRecvBuf.get();
    const auto bufSize = static_cast<std::size_t>(m_nRecvBufSize);
    // Keep a zero byte after the message: never more than the buffer less one.
    const std::size_t staged = std::min<std::size_t>(length, bufSize - 1);
    switch (m_cmbCharset->currentIndex()) {
    case Gbk:
        std::memset(recvBuf, 0, bufSize);
        std::memcpy(recvBuf, message.Data(), staged);
        text = AnsiTextOf(recvBuf, m_nRecvBufSize);
        break;
    case Utf8: {
        std::memset(recvBuf, 0, bufSize);
        const int utf16Size = static_cast<int>(2 * staged);
        auto utf16 = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(utf16Size));
        const int r = Utf8ToUtf16(message.Data(), static_cast<int>(staged), utf16.get(), utf16Size);
        if (r >= 0) {
            const int r2 = Utf16ToAnsi(utf16.get(), r, recvBuf, m_nRecvBufSize);
            if (r2 > 0) text = AnsiTextOf(recvBuf, m_nRecvBufSize);
        }
        break;
    }
    case Hex:
        text = HexTextOf(std::span<const char>(message.Data(), length));
        break;
    default:
        break;  // no item selected: an empty line
    }
    if (status != 0) text += ReceiveErrorText;
    AppendLog(text, static_cast<int>(length));
    return 0;
}

}  // namespace scanbench
