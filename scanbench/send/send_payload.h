// The payload a send click builds from the data edit.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace scanbench {

inline constexpr std::size_t SendBufferSize = 8192;

enum class PayloadResult { Built, NotHex, TooLong };

// Pairs of hexadecimal digits, blanks skipped anywhere, a last lone digit
// dropped. On failure the bytes stored so far stay in `buffer` and `length`
// counts them.
PayloadResult BuildHexPayload(std::u16string_view text, std::span<char, SendBufferSize> buffer, int& length);

// The text in the code page with its terminating zero byte, which is sent
// too. On failure `buffer` and `length` keep what they held.
PayloadResult BuildTextPayload(std::u16string_view text, int codePage, std::span<char, SendBufferSize> buffer,
                               int& length);

}  // namespace scanbench
