// Linux has no code pages: iconv converts, and the substitutions Windows
// makes are applied where iconv stops.
#include "codepage/system_code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "codepage/utf8_ill_formed.h"

namespace scanbench::codepage::system {

namespace {

constexpr char Utf16[] = "UTF-16LE";

std::string IconvName(int codePage) {
    return codePage == Utf8CodePage ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : handle_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Valid()) ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `input`. At a sequence it cannot convert it appends
    // `substitute` and steps over `step(rest)` input bytes.
    template <typename StepOver>
    std::string Convert(std::span<const char> input, std::string_view substitute, StepOver step) {
        std::string output;
        std::array<char, 256> chunk{};
        auto* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = chunk.data();
            std::size_t outLeft = chunk.size();
            const auto result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(chunk.data(), chunk.size() - outLeft);
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL (cut short at the end): substitute and go on.
            output.append(substitute);
            const std::size_t skip = std::min(inLeft, step(std::span<const char>(in, inLeft)));
            in += skip;
            inLeft -= skip;
            ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        char* out = chunk.data();
        std::size_t outLeft = chunk.size();
        ::iconv(handle_, nullptr, nullptr, &out, &outLeft);  // flush a stateful page's pending output
        output.append(chunk.data(), chunk.size() - outLeft);
        return output;
    }

private:
    iconv_t handle_;
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char16_t UnitAt(std::span<const char> bytes, std::size_t index) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                 static_cast<unsigned char>(bytes[2 * index + 1]) << 8);
}

std::string ToUtf16Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string FromUtf16Bytes(std::string_view bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = UnitAt(bytes, i);
    return text;
}

}  // namespace

std::optional<std::u16string> Decode(int codePage, std::span<const char> bytes) {
    Converter converter(Utf16, IconvName(codePage));
    if (!converter.Valid()) return std::nullopt;
    if (codePage == Utf8CodePage) {
        return FromUtf16Bytes(converter.Convert(bytes, ToUtf16Bytes(u"\uFFFD"), Utf8MaximalSubpart));
    }
    return FromUtf16Bytes(converter.Convert(bytes, ToUtf16Bytes(u"?"), [](auto) { return std::size_t{1}; }));
}

std::optional<std::string> Encode(int codePage, std::u16string_view text) {
    Converter converter(IconvName(codePage), Utf16);
    if (!converter.Valid()) return std::nullopt;
    const std::string input = ToUtf16Bytes(text);
    // One default character per character the page lacks: a surrogate pair
    // is one character, a lone surrogate is one too.
    return converter.Convert(input, std::string_view(&DefaultChar, 1), [](std::span<const char> rest) {
        const bool pair = rest.size() >= 4 && IsHighSurrogate(UnitAt(rest, 0)) && IsLowSurrogate(UnitAt(rest, 1));
        return std::size_t{pair ? 4u : 2u};
    });
}

// The ANSI code page and locale identifier come from the locale the program
// names (UseSystemLocale).
std::optional<OwnLocale> Own() { return std::nullopt; }

}  // namespace scanbench::codepage::system
