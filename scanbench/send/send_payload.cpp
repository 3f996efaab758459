#include "send/send_payload.h"

#include <algorithm>
#include <string>

#include "codepage/code_page_conversion.h"
#include "wire/hex.h"

namespace scanbench {

PayloadResult BuildHexPayload(std::u16string_view text, std::span<char, SendBufferSize> buffer, int& length) {
    length = 0;
    // A last digit without its partner is left out.
    const auto outcome = scanwire::wire::ReadHexPairs(
        text, [](char16_t c) { return c == u' '; },
        [&](std::uint8_t byte) {
            if (static_cast<std::size_t>(length) == buffer.size()) return false;
            buffer[static_cast<std::size_t>(length++)] = static_cast<char>(byte);
            return true;
        });
    if (outcome.end == scanwire::wire::HexPairsEnd::BadDigit) return PayloadResult::NotHex;
    if (outcome.end == scanwire::wire::HexPairsEnd::Refused) return PayloadResult::TooLong;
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
