#include "message_text.h"

#include <cstdio>

namespace scanwire::tool {

namespace {

struct Sequence {
    std::size_t length;  // of the character, or of the ill-formed part
    bool valid;
    char32_t code;
};

// The UTF-8 sequence that starts bytes[0..length), length > 0. An
// ill-formed one is as long as its maximal subpart, the bytes one
// replacement character stands for (as Unicode recommends, and as
// Python's errors="replace" counts them): overlong forms, surrogates and
// code points past U+10FFFF are ill-formed from their first byte on.
Sequence NextSequence(const unsigned char* bytes, std::size_t length) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return {1, true, lead};
    std::size_t more = 0;
    char32_t code = 0;
    // The range of the second byte; the others are 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {1, false, 0};  // a continuation byte, C0, C1 or F5..FF
    }
    for (std::size_t k = 1; k <= more; ++k) {
        if (k >= length || bytes[k] < low || bytes[k] > high) return {k, false, 0};
        code = code << 6 | (bytes[k] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {1 + more, true, code};
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Calls onSequence(sequence, its first byte) for each sequence of the data.
template <typename OnSequence>
void ForEachSequence(const unsigned char* bytes, std::size_t length, OnSequence onSequence) {
    for (std::size_t i = 0; i < length;) {
        const Sequence sequence = NextSequence(bytes + i, length - i);
        onSequence(sequence, reinterpret_cast<const char*>(bytes + i));
        i += sequence.length;
    }
}

}  // namespace

std::string JsonText(const unsigned char* bytes, std::size_t length) {
    std::string text = "\"";
    ForEachSequence(bytes, length, [&](const Sequence& sequence, const char* start) {
        if (!sequence.valid) {
            text += "\\ufffd";
        } else if (IsControl(sequence.code)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(sequence.code));
            text += escaped;
        } else {
            if (sequence.code == '"' || sequence.code == '\\') text += '\\';
            text.append(start, sequence.length);
        }
    });
    return text + "\"";
}

std::string TerminalText(const unsigned char* bytes, std::size_t length) {
    std::string text;
    ForEachSequence(bytes, length, [&](const Sequence& sequence, const char* start) {
        if (!sequence.valid || IsControl(sequence.code)) {
            text += '.';
        } else {
            text.append(start, sequence.length);
        }
    });
    return text;
}

std::string SymbologyColumn(std::string_view symbology) {
    if (symbology.empty()) return {};
    return TerminalText(reinterpret_cast<const unsigned char*>(symbology.data()), symbology.size()) + " ";
}

std::string SymbologyField(std::string_view symbology) {
    if (symbology.empty()) return {};
    return ",\"symbology\":" + JsonText(reinterpret_cast<const unsigned char*>(symbology.data()), symbology.size());
}

}  // namespace scanwire::tool
