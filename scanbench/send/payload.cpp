#include "send/payload.h"

#include <QChar>
#include <algorithm>
#include <optional>
#include <string>

#include "codepage/code_page_conversion.h"
#include "input/numeric_text.h"
#include "wire/hex.h"

namespace scanbench {

PayloadResult BuildHexPayload(QStringView text, std::span<char, SendBufferSize> buffer, int& length) {
    length = 0;
    std::optional<QChar> pending;
    for (const QChar c : text) {
        if (c == u' ') continue;
        if (scanwire::wire::HexDigitValue(c.unicode()) < 0) return PayloadResult::NotHex;
        if (!pending) {
            pending = c;
            continue;
        }
        if (static_cast<std::size_t>(length) == buffer.size()) return PayloadResult::TooLong;
        const QChar pair[] = {*pending, c};
        buffer[static_cast<std::size_t>(length++)] = static_cast<char>(HexEditValue(QStringView(pair, 2)));
        pending.reset();
    }
    return PayloadResult::Built;
}

PayloadResult BuildTextPayload(QStringView text, int codePage, std::span<char, SendBufferSize> buffer,
                               int& length) {
    // The text ends at its first zero character, as a zero-terminated string does.
    if (const auto end = text.indexOf(QChar(u'\0')); end >= 0) text = text.first(end);
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    std::string bytes = codepage::EncodeFromUtf16(codePage, units);
    bytes.push_back('\0');  // the terminating zero byte is part of the payload
    if (bytes.size() > buffer.size()) return PayloadResult::TooLong;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    length = static_cast<int>(bytes.size());
    return PayloadResult::Built;
}

}  // namespace scanbench
