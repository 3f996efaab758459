// The ANSI code page derived from the locale, and conversions through it
// with the substitutions a Windows system makes. On Windows the system
// converts, and where its own tables decide a corner differently from the
// emulation elsewhere, the case says so with its Windows result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codepage/ansi_code_page.h"
#include "codepage/code_page_conversion.h"
#include "receive/text_conversion.h"

namespace scanbench {
namespace {

using namespace codepage;

#if defined(_WIN32)
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

TEST(AnsiCodePage, FollowsTheLocalesLanguageAndTerritory) {
    const struct {
        const char* locale;
        int codePage;
    } cases[] = {
        {"zh_CN.UTF-8", 936}, {"zh_SG", 936},          {"zh_TW.UTF-8", 950}, {"zh_HK", 950},
        {"ja_JP.UTF-8", 932}, {"ko_KR.eucKR", 949},    {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
        {"sr_RS", 1251},      {"sr_RS@latin", 1250},   {"pl_PL", 1250},      {"cs_CZ.UTF-8", 1250},
        {"el_GR", 1253},      {"tr_TR.UTF-8", 1254},   {"he_IL", 1255},      {"ar_EG", 1256},
        {"lt_LT", 1257},      {"vi_VN", 1258},         {"th_TH.UTF-8", 874}, {"de_DE.UTF-8", 1252},
        {"en_US", 1252},      {"C", 1252},             {"", 1252},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiCodePageForLocale(c.locale), c.codePage) << c.locale;
}

TEST(AnsiCodePage, OnlyMainlandChineseReportsLcid2052) {
    EXPECT_EQ(LcidForLocale("zh_CN.UTF-8"), 2052u);
    EXPECT_EQ(LcidForLocale("zh_CN"), 2052u);
    for (const char* other : {"zh_TW", "zh_SG", "en_US", "ja_JP", "C"}) {
        EXPECT_NE(LcidForLocale(other), 2052u) << other;
    }
}

TEST(AnsiCodePage, ANamedLocaleStandsUntilAnEmptyNameGoesBackToTheSystemsOwn) {
    const int ownCodePage = SystemAnsiCodePage();
    const unsigned ownLcid = SystemDefaultLcid();
    UseSystemLocale("ja_JP.UTF-8");
    EXPECT_EQ(SystemAnsiCodePage(), 932);
    EXPECT_EQ(SystemDefaultLcid(), 0x0411u);
    UseSystemLocale("zh_CN.UTF-8");
    EXPECT_EQ(SystemAnsiCodePage(), 936);
    EXPECT_EQ(SystemDefaultLcid(), ChineseMainlandLcid);
    UseSystemLocale({});
    EXPECT_EQ(SystemAnsiCodePage(), ownCodePage);
    EXPECT_EQ(SystemDefaultLcid(), ownLcid);
    // A system without code pages has the "C" locale's until one is named.
    if (!SystemHasCodePages()) {
        EXPECT_EQ(ownCodePage, 1252);
        EXPECT_EQ(ownLcid, 0x0409u);
    }
}

std::string Encode(int codePage, std::u16string_view text) { return EncodeFromUtf16(codePage, text); }
std::u16string Decode(int codePage, std::string_view bytes) { return DecodeToUtf16(codePage, bytes); }

TEST(CodePageConversion, SubstitutesTheDefaultCharacterForWhatAPageLacks) {
    const struct {
        int codePage;
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {936, u"中A", "\xD6\xD0" "A"},
        {1252, u"中A", "?A"},
        {1252, u"é", "\xE9"},
        {1251, u"é", "?"},                          // no look-alike: not 'e'
        {1252, u"Ā−Ａ", "???"},                      // nor "A-A"
        {1252, u"\xD800x", "?x"},                    // a lone surrogate is one character
        {936, std::u16string_view(u"A\0B", 3), std::string_view("A\0B", 3)},
        // Windows converts code unit by code unit: a pair outside the BMP is
        // two characters there.
        {936, u"\U0001F600x", OnWindows ? "??x" : "?x"},
        // Windows's UTF-8 takes no default character: a lone surrogate is U+FFFD.
        {Utf8CodePage, u"\xD800x", OnWindows ? "\xEF\xBF\xBDx" : "?x"},
        {Utf8CodePage, u"中\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes) << c.codePage << " " << ::testing::PrintToString(std::u16string(c.text));
    }
}

TEST(CodePageConversion, DecodesUndefinedBytesAsReplacementsAndGoesOn) {
    const struct {
        int codePage;
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {936, "\xD6\xD0" "A", u"中A"},
        {936, "A\xD6", u"A?"},                       // a lead byte cut off at the end
        {1252, "\xE9", u"é"},
        {Utf8CodePage, "\xE4\xB8\xAD", u"中"},
        {Utf8CodePage, "a\xFFz", u"a\uFFFDz"},
        // Windows's table of page 936 gives 0xFF a private-use character.
        {936, "A\xFF" "B", OnWindows ? u"A\uF8F5B" : u"A?B"},
        // Page 932's own default character on Windows is U+30FB.
        {932, "\x82\xA0" "A\x82", OnWindows ? u"あA\u30FB" : u"あA?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text) << c.codePage << " " << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(CodePageConversion, IllFormedUtf8GivesOneReplacementPerMaximalSubpart) {
    // Windows ends the subpart of an overlong form, an encoded surrogate or a
    // value past U+10FFFF after its second byte; Unicode ends it at the lead byte.
    const struct {
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"\xE4\xB8", u"\uFFFD"},                        // cut off at the end
        {"A\xF0\x9F\x98", u"A\uFFFD"},                   // a four-byte one, likewise
        {"\xE4\xB8" "A\xE4\xB8\xAD", u"\uFFFDA中"},       // cut off before the next character
        {"\xE4\xE4\xB8\xAD", u"\uFFFD中"},                // a lead byte starts the next sequence
        {"\xE0\x80\x80", OnWindows ? u"\uFFFD\uFFFD" : u"\uFFFD\uFFFD\uFFFD"},  // overlong: E0 takes A0..BF next
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // C0 starts no sequence
        {"\xED\xA0\x80", OnWindows ? u"\uFFFD\uFFFD" : u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", OnWindows ? u"\uFFFD\uFFFD\uFFFD" : u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF4\x8F\xBF", u"\uFFFD"},                    // the last code point, cut off
        {"\x80\xBF", u"\uFFFD\uFFFD"},                   // lone continuation bytes
        {"\xF5\xFF", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(Utf8CodePage, c.bytes), c.text) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(CodePageConversion, APageTheSystemDoesNotKnowGivesTheDefaultCharacterForEachUnit) {
    EXPECT_EQ(Decode(12345, "ab\xE9"), u"???");
    EXPECT_EQ(Encode(12345, u"a中"), "??");
    EXPECT_EQ(Decode(936, ""), u"");
    EXPECT_EQ(Encode(936, u""), "");
}

class TextConversion : public ::testing::Test {
protected:
    void TearDown() override { UseSystemLocale({}); }
};

TEST_F(TextConversion, Utf8ToUtf16ReturnCodesInTheirOrder) {
    char16_t out[4] = {};
    const struct {
        const char* src;
        int srcLen;
        void* dst;
        int dstSize;
        int expected;
    } cases[] = {
        {nullptr, 0, nullptr, 0, -1}, {"a", 0, nullptr, 0, -2}, {"a", 1, nullptr, 0, -4},
        {"a", 1, out, 0, -5},         {"abc", 3, out, 5, -6},    {"abc", 3, out, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.src, c.srcLen, c.dst, c.dstSize), c.expected) << c.srcLen << " " << c.dstSize;
    }
}

TEST_F(TextConversion, Utf8ToUtf16LeavesDstUntouchedWhenItIsShortAndZeroesTheRestOtherwise) {
    char out[8];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD" "A", 4, out, 3), -6);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD" "A", 4, out, 8), 4);
    const char expected[8] = {0x2D, 0x4E, 'A', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST_F(TextConversion, Utf16ToAnsiReturnCodesInTheirOrder) {
    const char16_t text[] = u"AB";
    char out[4] = {};
    const struct {
        const void* src;
        int srcBytes;
        char* dst;
        int dstSize;
        int expected;
    } cases[] = {
        {nullptr, 2, out, 4, -1}, {text, 0, out, 4, -2}, {text, 2, nullptr, 4, -3},
        {text, 2, out, 0, -4},    {text, 4, out, 1, -6}, {text, 3, out, 4, 1},  // an odd last byte is ignored
        {text, 4, out, 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToAnsi(c.src, c.srcBytes, c.dst, c.dstSize), c.expected) << c.srcBytes << " " << c.dstSize;
    }
}

TEST_F(TextConversion, Utf16ToAnsiUsesTheSystemCodePage) {
    const char16_t text[] = u"中";
    char out[4] = {};
    UseSystemLocale("zh_CN.UTF-8");
    ASSERT_EQ(Utf16ToAnsi(text, 2, out, sizeof out), 2);
    EXPECT_EQ(std::string(out, 2), "\xD6\xD0");
    UseSystemLocale("en_US.UTF-8");
    ASSERT_EQ(Utf16ToAnsi(text, 2, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "?");
}

}  // namespace
}  // namespace scanbench
