#include "codepage/code_page_conversion.h"

#include "codepage/system_code_pages.h"

namespace scanbench::codepage {

// A code page the system does not know converts nothing: each byte, or each
// code unit, stands as the default character.

std::u16string DecodeToUtf16(int codePage, std::span<const char> bytes) {
    if (auto text = system::Decode(codePage, bytes)) return *std::move(text);
    return std::u16string(bytes.size(), static_cast<char16_t>(DefaultChar));
}

std::string EncodeFromUtf16(int codePage, std::u16string_view text) {
    if (auto bytes = system::Encode(codePage, text)) return *std::move(bytes);
    return std::string(text.size(), DefaultChar);
}

}  // namespace scanbench::codepage
