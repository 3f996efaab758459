#include "receive/display_text.h"

#include <algorithm>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "wire/hex.h"

namespace scanbench {

std::u16string HexText(std::span<const char> bytes) {
    const std::string digits =
        scanwire::wire::ToHex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return std::u16string(digits.begin(), digits.end());
}

std::u16string AnsiTextUpToZero(std::span<const char> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return codepage::DecodeToUtf16(codepage::SystemAnsiCodePage(),
                                   bytes.first(static_cast<std::size_t>(end - bytes.begin())));
}

}  // namespace scanbench
