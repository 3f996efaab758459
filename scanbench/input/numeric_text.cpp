#include "input/numeric_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace scanbench {

int ParseHexId(QStringView text) {
    std::uint32_t value = 0;  // unsigned: bits shifted out of 32 are simply lost
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        std::uint32_t digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else {
            return -1;
        }
        value = (value << 4) + digit;
    }
    return static_cast<int>(value);
}

int WideTextToInt(QStringView text) {
    qsizetype i = 0;
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && isSpace(text[i].unicode())) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

    constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = std::min(Limit, magnitude * 10 + (text[i].unicode() - u'0'));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace scanbench
