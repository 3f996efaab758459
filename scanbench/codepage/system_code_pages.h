// The seam between the code-page layer and the system it runs on: what the
// system converts, and what it reports about itself. One implementation per
// system: codepage/windows/ calls its code-page API, codepage/linux/ emulates
// it with iconv.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scanbench::codepage::system {

// The bytes as UTF-16 with the system's substitutions; nothing when the
// system does not know the code page.
std::optional<std::u16string> Decode(int codePage, std::span<const char> bytes);

// The UTF-16 code units in the code page with the system's substitutions;
// nothing when the system does not know the code page.
std::optional<std::string> Encode(int codePage, std::u16string_view text);

struct OwnLocale {
    int ansiCodePage;
    unsigned lcid;
};

// The system's own ANSI code page and default locale identifier; nothing on
// a system that has no code pages.
std::optional<OwnLocale> Own();

}  // namespace scanbench::codepage::system
