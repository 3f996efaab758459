// The hex unit: every layout its users write, and the ID and digit rules.
#include "wire/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace scanwire::wire {
namespace {

TEST(Hex, WritesEachLayoutItsUsersShow) {
    const std::vector<std::uint8_t> bytes{0x02, 0x1C, 0xFF, 0x00, 0xA5};
    EXPECT_EQ(ToHex(bytes), "021CFF00A5");
    EXPECT_EQ(ToHex({}), "");

    std::array<char, 16> out{};
    EXPECT_EQ(WriteHex(bytes, out, HexLetters::Lower, ' '), 14u);
    EXPECT_EQ(std::string_view(out.data(), 14), "02 1c ff 00 a5");
    // Only whole bytes: room for 13 characters takes four.
    EXPECT_EQ(WriteHex(bytes, std::span(out).first(13), HexLetters::Upper, ' '), 11u);
    EXPECT_EQ(std::string_view(out.data(), 11), "02 1C FF 00");
    EXPECT_EQ(WriteHex(bytes, std::span(out).first(3), HexLetters::Upper), 2u);
}

TEST(Hex, DigitsOfEitherCaseOnly) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (const char32_t c : {U'g', U'G', U'x', U' ', U'/', U':', U'@', U'`', U'\0', U'\uFF11'}) {
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(HexDigitValue(static_cast<char>(0xB0)), -1);  // a char above 0x7F
}

TEST(Hex, DigitsValueShiftsLikeA32BitRegister) {
    EXPECT_EQ(HexDigitsValue(std::string_view("")), 0u);
    EXPECT_EQ(HexDigitsValue(std::string_view("abCD")), 0xABCDu);
    EXPECT_EQ(HexDigitsValue(std::u16string_view(u"123456789")), 0x23456789u);
    EXPECT_EQ(HexDigitsValue(std::u16string_view(u"0x12")), std::nullopt);
    EXPECT_EQ(HexDigitsValue(std::u16string_view(u"１２")), std::nullopt);  // full-width digits
}

TEST(Hex, IdsAreHexUpToFFFF) {
    const struct {
        const char* text;
        std::optional<int> id;
    } cases[] = {
        {"5c01", 0x5C01},
        {"0x1D2E", 0x1D2E},
        {"0XFFFF", 0xFFFF},
        {"0", 0},
        {"F", 0xF},
        {"005C01", 0x5C01},
        {"0x0000FFFF", 0xFFFF},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"10000", std::nullopt},
        {"5c0g", std::nullopt},
        {" 5c01", std::nullopt},
        {"5c01 ", std::nullopt},
        {"-1", std::nullopt},
        {"0x0x1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexId(c.text), c.id) << c.text;
}

// The one reader of hex pairs: the simulator's and the bench's texts each
// say only what counts as blank and where the bytes go.
TEST(Hex, PairsAreReadWithTheReadersBlanksAndRoom) {
    const struct {
        const char* text;
        std::size_t room;
        HexPairsEnd end;
        std::size_t at;  // where it ended, for the faults
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"0aFf", 8, HexPairsEnd::Read, 0, {0x0A, 0xFF}},
        {" 0 a\tF f ", 8, HexPairsEnd::Read, 0, {0x0A, 0xFF}},
        {"", 8, HexPairsEnd::Read, 0, {}},
        {"0a0", 8, HexPairsEnd::OddDigits, 3, {0x0A}},
        {"0a g0", 8, HexPairsEnd::BadDigit, 3, {0x0A}},
        {"0\n1", 8, HexPairsEnd::BadDigit, 1, {}},  // a newline is no blank here
        {"01 02 03", 2, HexPairsEnd::Refused, 7, {0x01, 0x02}},
        {"01 02 0x", 2, HexPairsEnd::BadDigit, 7, {0x01, 0x02}},  // each digit judged before its pair is taken
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes;
        const auto outcome = ReadHexPairs(
            std::string_view(c.text), [](char ch) { return ch == ' ' || ch == '\t'; },
            [&](std::uint8_t byte) {
                if (bytes.size() == c.room) return false;
                bytes.push_back(byte);
                return true;
            });
        EXPECT_EQ(outcome.end, c.end) << c.text;
        if (c.end != HexPairsEnd::Read) {
            EXPECT_EQ(outcome.at, c.at) << c.text;
        }
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace scanwire::wire
