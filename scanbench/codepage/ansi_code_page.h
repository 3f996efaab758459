// The system's ANSI code page and default locale identifier. Windows reports
// both; other systems have neither, so there both are derived from the locale
// name the way Windows compatibility layers do, once the program names it.
#pragma once

#include <string_view>

namespace scanbench::codepage {

inline constexpr int Utf8CodePage = 65001;
inline constexpr unsigned ChineseMainlandLcid = 2052;  // 0x0804, zh-CN

// "zh_CN", "zh_CN.UTF-8", "sr_RS@latin", "C" ...: language, then territory.
int AnsiCodePageForLocale(std::string_view localeName);
unsigned LcidForLocale(std::string_view localeName);

// True where the system reports its own code page (Windows); elsewhere the
// program names its locale at start.
bool SystemHasCodePages();

// From now on the process acts as a system whose locale is `localeName`:
// the program's start where the system has no code pages, and a test posing
// as another system anywhere. An empty name goes back to the system's own
// values ("C", code page 1252, where it has none).
void UseSystemLocale(std::string_view localeName);
int SystemAnsiCodePage();
unsigned SystemDefaultLcid();

}  // namespace scanbench::codepage
