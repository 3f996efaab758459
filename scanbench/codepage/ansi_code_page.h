// The system's ANSI code page and default locale identifier. Linux has
// neither, so both are derived from the locale name the way Windows
// compatibility layers do; the program sets the locale once at start.
#pragma once

#include <string_view>

namespace scanbench::codepage {

inline constexpr int Utf8CodePage = 65001;
inline constexpr unsigned ChineseMainlandLcid = 2052;  // 0x0804, zh-CN

// "zh_CN", "zh_CN.UTF-8", "sr_RS@latin", "C" ...: language, then territory.
int AnsiCodePageForLocale(std::string_view localeName);
unsigned LcidForLocale(std::string_view localeName);

// The process's system locale; "C" (code page 1252) until set.
void UseSystemLocale(std::string_view localeName);
int SystemAnsiCodePage();
unsigned SystemDefaultLcid();

}  // namespace scanbench::codepage
