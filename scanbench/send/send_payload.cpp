#include "send/send_payload.h"

#include <algorithm>
#include <optional>
#include <string>

#include "codepage/code_page_conversion.h"
#include "input/typed_numbers.h"
#include "wire/hex.h"

namespace scanbench {

PayloadResult BuildHexPayload(std::u16string_view text, std::span<char, SendBufferSize> buffer, int& length) {
    length = 0;
    std::optional<char16_t> pending;
    for (const char16_t c : text) {
        if (c == u' ') continue;
        if (scanwire::wire::HexDigitValue(c) < 0) return PayloadResult::NotHex;
        if (!pending) {
            pending = c;
            continue;
        }
        if (static_cast<std::size_t>(length) == buffer.size()) return PayloadResult::TooLong;
        const char16_t pair[] = {*pending, c};
        buffer[static_cast<std::size_t>(length++)] = static_cast<char>(ParseHexId(std::u16string_view(pair, 2)));
        pending.reset();
    }
    return PayloadResult::Built;
}

PayloadResult BuildTextPayload(std::u16string_view text, int codePage, std::span<char, SendBufferSize> buffer,
                               int& length) {
    // The text ends at its first zero character, as a zero-terminated string does.
    if (const auto end = text.find(u'\0'); end != std::u16string_view::npos) text = text.substr(0, end);
    std::string bytes = codepage::EncodeFromUtf16(codePage, text);
    bytes.push_back('\0');  // the terminating zero byte is part of the payload
    if (bytes.size() > buffer.size()) return PayloadResult::TooLong;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    length = static_cast<int>(bytes.size());
    return PayloadResult::Built;
}

}  // namespace scanbench
