#include "input/typed_numbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "wire/hex.h"

namespace scanbench {

int ParseHexId(std::u16string_view text) {
    const auto value = scanwire::wire::HexDigitsValue(text);
    return value ? static_cast<int>(*value) : -1;
}

int WideTextToInt(std::u16string_view text) {
    std::size_t i = 0;
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

    constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = std::min(Limit, magnitude * 10 + (text[i] - u'0'));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace scanbench
