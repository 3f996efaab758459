#include "receive/text_conversion.h"

#include <cstring>
#include <string>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"

namespace scanbench {

using codepage::DecodeToUtf16;
using codepage::EncodeFromUtf16;

int Utf8ToUtf16(const char* src, int srcLen, void* dst, int dstSize) {
    if (src == nullptr) return -1;
    if (srcLen <= 0) return -2;
    if (dst == nullptr) return -4;
    if (dstSize <= 0) return -5;

    const std::span<const char> input(src, static_cast<std::size_t>(srcLen));
    const auto measured = DecodeToUtf16(codepage::Utf8CodePage, input).size();
    if (2 * measured > static_cast<std::size_t>(dstSize)) return -6;

    const std::u16string converted = DecodeToUtf16(codepage::Utf8CodePage, input);
    if (converted.size() != measured) return -7;

    std::memset(dst, 0, static_cast<std::size_t>(dstSize));
    std::memcpy(dst, converted.data(), 2 * measured);
    return static_cast<int>(2 * measured);
}

int Utf16ToAnsi(const void* src, int srcBytes, char* dst, int dstSize) {
    if (src == nullptr) return -1;
    if (srcBytes <= 0) return -2;
    if (dst == nullptr) return -3;
    if (dstSize <= 0) return -4;

    const std::size_t units = static_cast<std::size_t>(srcBytes) / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), src, units * 2);

    const int codePage = codepage::SystemAnsiCodePage();
    const auto measured = EncodeFromUtf16(codePage, text).size();
    if (measured > static_cast<std::size_t>(dstSize)) return -6;

    std::memset(dst, 0, static_cast<std::size_t>(dstSize));
    const std::string converted = EncodeFromUtf16(codePage, text);
    const std::size_t written = std::min(converted.size(), static_cast<std::size_t>(dstSize));
    std::memcpy(dst, converted.data(), written);
    return written == measured ? static_cast<int>(written) : -7;
}

}  // namespace scanbench
