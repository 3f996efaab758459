#include "codepage/ansi_code_page.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "codepage/system_code_pages.h"

namespace scanbench::codepage {

namespace {

struct LocaleParts {
    std::string_view language;
    std::string_view territory;
};

LocaleParts Split(std::string_view name) {
    const auto languageEnd = name.find_first_of("_-.@");
    LocaleParts parts{name.substr(0, languageEnd), {}};
    if (languageEnd != std::string_view::npos && (name[languageEnd] == '_' || name[languageEnd] == '-')) {
        const auto rest = name.substr(languageEnd + 1);
        parts.territory = rest.substr(0, rest.find_first_of(".@"));
    }
    return parts;
}

struct LanguageCodePage {
    std::string_view language;
    int codePage;
};

// Languages whose Windows locales share one ANSI code page.
constexpr std::array LanguageCodePages{
    LanguageCodePage{"ja", 932},  LanguageCodePage{"ko", 949},
    LanguageCodePage{"ru", 1251}, LanguageCodePage{"uk", 1251}, LanguageCodePage{"be", 1251},
    LanguageCodePage{"bg", 1251}, LanguageCodePage{"mk", 1251}, LanguageCodePage{"sr", 1251},
    LanguageCodePage{"kk", 1251}, LanguageCodePage{"ky", 1251}, LanguageCodePage{"tt", 1251},
    LanguageCodePage{"mn", 1251}, LanguageCodePage{"tg", 1251},
    LanguageCodePage{"pl", 1250}, LanguageCodePage{"cs", 1250}, LanguageCodePage{"sk", 1250},
    LanguageCodePage{"hu", 1250}, LanguageCodePage{"sl", 1250}, LanguageCodePage{"hr", 1250},
    LanguageCodePage{"bs", 1250}, LanguageCodePage{"ro", 1250}, LanguageCodePage{"sq", 1250},
    LanguageCodePage{"el", 1253}, LanguageCodePage{"tr", 1254}, LanguageCodePage{"az", 1254},
    LanguageCodePage{"uz", 1254}, LanguageCodePage{"he", 1255}, LanguageCodePage{"yi", 1255},
    LanguageCodePage{"ar", 1256}, LanguageCodePage{"fa", 1256}, LanguageCodePage{"ur", 1256},
    LanguageCodePage{"lt", 1257}, LanguageCodePage{"lv", 1257}, LanguageCodePage{"et", 1257},
    LanguageCodePage{"vi", 1258}, LanguageCodePage{"th", 874},
};

struct LocaleLcid {
    std::string_view language;
    std::string_view territory;
    unsigned lcid;
};

constexpr std::array LocaleLcids{
    LocaleLcid{"zh", "CN", ChineseMainlandLcid}, LocaleLcid{"zh", "TW", 0x0404},
    LocaleLcid{"zh", "HK", 0x0C04}, LocaleLcid{"zh", "SG", 0x1004}, LocaleLcid{"zh", "MO", 0x1404},
    LocaleLcid{"ja", "JP", 0x0411}, LocaleLcid{"ko", "KR", 0x0412}, LocaleLcid{"en", "US", 0x0409},
    LocaleLcid{"en", "GB", 0x0809}, LocaleLcid{"de", "DE", 0x0407}, LocaleLcid{"fr", "FR", 0x040C},
    LocaleLcid{"ru", "RU", 0x0419},
};

// en-US stands in for locales without an entry of their own: it is the
// identifier a Windows system reports for the neutral "C" locale.
constexpr unsigned FallbackLcid = 0x0409;
constexpr int FallbackCodePage = 1252;

// The locale named by UseSystemLocale; zero while none is.
std::atomic<int> namedCodePage{0};
std::atomic<unsigned> namedLcid{0};

}  // namespace

int AnsiCodePageForLocale(std::string_view localeName) {
    const auto [language, territory] = Split(localeName);
    if (language == "zh") {
        return (territory == "TW" || territory == "HK" || territory == "MO") ? 950 : 936;
    }
    const auto* found = std::find_if(LanguageCodePages.begin(), LanguageCodePages.end(),
                                     [language = language](const auto& entry) { return entry.language == language; });
    if (found == LanguageCodePages.end()) return FallbackCodePage;
    // Serbian written in Latin script uses the Central European page.
    if (language == "sr" && localeName.find("@latin") != std::string_view::npos) return 1250;
    return found->codePage;
}

unsigned LcidForLocale(std::string_view localeName) {
    const auto [language, territory] = Split(localeName);
    // Named captures: clang 14 (the Windows builds) cannot capture a structured binding.
    const auto* found = std::find_if(LocaleLcids.begin(), LocaleLcids.end(),
                                     [language = language, territory = territory](const auto& entry) {
                                         return entry.language == language && entry.territory == territory;
                                     });
    return found == LocaleLcids.end() ? FallbackLcid : found->lcid;
}

bool SystemHasCodePages() { return system::Own().has_value(); }

void UseSystemLocale(std::string_view localeName) {
    const bool named = !localeName.empty();
    namedCodePage.store(named ? AnsiCodePageForLocale(localeName) : 0, std::memory_order_relaxed);
    namedLcid.store(named ? LcidForLocale(localeName) : 0, std::memory_order_relaxed);
}

int SystemAnsiCodePage() {
    if (const int named = namedCodePage.load(std::memory_order_relaxed); named != 0) return named;
    const auto own = system::Own();
    return own ? own->ansiCodePage : FallbackCodePage;
}

unsigned SystemDefaultLcid() {
    if (const unsigned named = namedLcid.load(std::memory_order_relaxed); named != 0) return named;
    const auto own = system::Own();
    return own ? own->lcid : FallbackLcid;
}

}  // namespace scanbench::codepage
