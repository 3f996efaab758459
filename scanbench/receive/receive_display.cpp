// Shows each received message as one line of the log pane, decoded the way
// the character-set box says when the message is handled.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "dialog/control_ids.h"
#include "dialog/scanbench_logic.h"
#include "receive/display_text.h"
#include "receive/text_conversion.h"

namespace scanbench {

long CScanbenchLogic::OnDeviceData(const char* data, const DeviceDataHeader& header) {
    // After the closing sequence nothing is handled.
    if (m_pRecvBuf == nullptr) return 0;

    std::u16string text;
    const std::uint32_t length = header.Length();
    const std::uint8_t status = header.Status();
    if (length == 0) return 0;

    char* recvBuf = m_pRecvBuf.get();
    const auto bufSize = static_cast<std::size_t>(m_nRecvBufSize);
    // Keep a zero byte after the message: never more than the buffer less one.
    const std::size_t staged = std::min<std::size_t>(length, bufSize - 1);
    switch (m_controls.GetCurSel(ids::CmbCharset)) {
    case CharsetGbk:
        std::memset(recvBuf, 0, bufSize);
        std::memcpy(recvBuf, data, staged);
        text = AnsiTextUpToZero(std::span<const char>(recvBuf, bufSize));
        break;
    case CharsetUtf8: {
        std::memset(recvBuf, 0, bufSize);
        const int utf16Size = static_cast<int>(2 * staged);
        auto utf16 = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(utf16Size));
        const int r = Utf8ToUtf16(data, static_cast<int>(staged), utf16.get(), utf16Size);
        if (r >= 0) {
            const int r2 = Utf16ToAnsi(utf16.get(), r, recvBuf, m_nRecvBufSize);
            if (r2 > 0) text = AnsiTextUpToZero(std::span<const char>(recvBuf, bufSize));
        }
        break;
    }
    case CharsetHex:
        text = HexText(std::span<const char>(data, length));
        break;
    default:
        break;  // no item selected: an empty line
    }
    if (status != 0) text += ReceiveErrorText;
    AppendLog(text, static_cast<int>(length));
    return 0;
}

}  // namespace scanbench
