#include "codepage/utf8_ill_formed.h"

namespace scanbench::codepage {

std::size_t Utf8MaximalSubpart(std::span<const char> bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);

    // The well-formed sequences: the length a lead byte announces, and the
    // range its second byte must lie in (narrower after E0, ED, F0 and F4,
    // which shuts out overlong forms, surrogates and values past U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;  // a continuation byte, or a byte no sequence starts with
    }

    std::size_t taken = 1;
    for (; taken < length && taken < bytes.size(); ++taken) {
        const unsigned char next = at(taken);
        if (next < low || next > high) break;
        low = 0x80;
        high = 0xBF;
    }
    return taken;
}

}  // namespace scanbench::codepage
