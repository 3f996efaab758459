// Windows: the system's own code-page API converts, with the flags that give
// the bench's substitutions, and the system reports its own code page.
#include "codepage/system_code_pages.h"

#include <windows.h>

#include <climits>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"

namespace scanbench::codepage::system {

namespace {

// The API counts in int; the bench never converts anything near that long.
bool FitsTheApi(std::size_t length) { return length <= static_cast<std::size_t>(INT_MAX); }

// The system's own ANSI code page is asked for as CP_ACP, as the bench's
// "GBK" display and text sending name it.
UINT PageOf(int codePage) {
    return codePage == static_cast<int>(::GetACP()) ? CP_ACP : static_cast<UINT>(codePage);
}

}  // namespace

std::optional<std::u16string> Decode(int codePage, std::span<const char> bytes) {
    if (!FitsTheApi(bytes.size())) return std::nullopt;
    const auto length = static_cast<int>(bytes.size());
    // No MB_ERR_INVALID_CHARS: what the page cannot convert is replaced, not
    // refused (U+FFFD for UTF-8, the page's default character otherwise).
    const UINT page = PageOf(codePage);
    const int needed = ::MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    const int written =
        ::MultiByteToWideChar(page, 0, bytes.data(), length, text.data(), needed);
    if (written <= 0) return std::nullopt;
    return std::u16string(text.begin(), text.begin() + written);
}

std::optional<std::string> Encode(int codePage, std::u16string_view text) {
    if (!FitsTheApi(text.size())) return std::nullopt;
    const std::wstring wide(text.begin(), text.end());
    const auto length = static_cast<int>(wide.size());
    // UTF-8 takes neither flags nor a default character (it writes U+FFFD
    // for a lone surrogate). Every other page gets '?' for what it lacks, and
    // no "best fit" look-alike: without WC_NO_BEST_FIT_CHARS 'é' would be
    // sent as 'e' on page 1251.
    const bool utf8 = codePage == Utf8CodePage;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // A string, not a lone char: on a double-byte page the call reads a
    // second byte when there is one, and would take what follows for it.
    static constexpr char defaultString[] = {DefaultChar, '\0'};
    const char* defaultChar = utf8 ? nullptr : defaultString;
    const UINT page = PageOf(codePage);
    const int needed = ::WideCharToMultiByte(page, flags, wide.data(), length, nullptr, 0, defaultChar, nullptr);
    if (needed <= 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written =
        ::WideCharToMultiByte(page, flags, wide.data(), length, bytes.data(), needed, defaultChar, nullptr);
    if (written <= 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

std::optional<OwnLocale> Own() {
    return OwnLocale{static_cast<int>(::GetACP()), static_cast<unsigned>(::GetSystemDefaultLCID())};
}

}  // namespace scanbench::codepage::system
