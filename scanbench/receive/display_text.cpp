#include "receive/display_text.h"

#include <algorithm>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "wire/hex.h"

namespace scanbench {

QString HexText(std::span<const char> bytes) {
    return QString::fromLatin1(
        scanwire::wire::ToHex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

QString AnsiTextUpToZero(std::span<const char> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return QString::fromStdU16String(
        codepage::DecodeToUtf16(codepage::SystemAnsiCodePage(), bytes.first(static_cast<std::size_t>(end - bytes.begin()))));
}

}  // namespace scanbench
