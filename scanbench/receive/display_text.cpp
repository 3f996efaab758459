#include "receive/display_text.h"

#include <algorithm>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"

namespace scanbench {

QString HexText(std::span<const char> bytes) {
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

QString AnsiTextUpToZero(std::span<const char> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return QString::fromStdU16String(
        codepage::DecodeToUtf16(codepage::SystemAnsiCodePage(), bytes.first(static_cast<std::size_t>(end - bytes.begin()))));
}

}  // namespace scanbench
