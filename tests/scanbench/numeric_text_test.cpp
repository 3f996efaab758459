// Numbers typed into the bench's edits.
#include <gtest/gtest.h>

#include <QString>

#include "input/numeric_text.h"

namespace scanbench {
namespace {

TEST(HexEditValue, ReadsHexDigitsOnly) {
    const struct {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"abcd", 0xABCD},         {u"ABCD", 0xABCD}, {u"5c01", 0x5C01},  {u"", 0},
        {u"0x12", -1},             {u" 12", -1},      {u"12h", -1},       {u"１２", -1},  // full-width digits
        {u"123456789", 0x23456789},  // the leading digit is shifted out
        {u"ffffffff", -1},         {u"7fffffff", 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexEditValue(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(WideTextToInt, ReadsLikeTheCLibrary) {
    const struct {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"50", 50},   {u"0050", 50},  {u"", 0},     {u"abc", 0},           {u"  \t42x", 42},
        {u"-7", -7},   {u"+7", 7},     {u"- 7", 0},  {u"99999999999", 2147483647},
        {u"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideTextToInt(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
    }
}

}  // namespace
}  // namespace scanbench
