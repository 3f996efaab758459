// Payloads built from the data edit: hexadecimal pairs or text with its
// terminating zero byte.
#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <string>

#include "send/payload.h"

namespace scanbench {
namespace {

struct Built {
    PayloadResult result;
    std::string bytes;
};

class PayloadTest : public ::testing::Test {
protected:
    Built Hex(const QString& text) {
        const auto result = BuildHexPayload(text, buffer_, length_);
        return {result, std::string(buffer_.data(), static_cast<std::size_t>(length_))};
    }
    Built Text(const QString& text, int codePage) {
        const auto result = BuildTextPayload(text, codePage, buffer_, length_);
        return {result, std::string(buffer_.data(), static_cast<std::size_t>(length_))};
    }

    std::array<char, SendBufferSize> buffer_{};
    int length_ = -1;
};

TEST_F(PayloadTest, HexPairsWithBlanksAnywhere) {
    const struct {
        const char16_t* text;
        PayloadResult result;
        std::string bytes;  // what the buffer holds afterwards, sent or not
    } cases[] = {
        {u"01 02 0a FF", PayloadResult::Built, "\x01\x02\x0A\xFF"},
        {u"0 1", PayloadResult::Built, "\x01"},
        {u"ABC", PayloadResult::Built, "\xAB"},  // a last lone digit is dropped
        {u"   ", PayloadResult::Built, ""},
        {u"7", PayloadResult::Built, ""},
        {u"12,34", PayloadResult::NotHex, "\x12"},  // what came before stays
        {u"0x12", PayloadResult::NotHex, ""},
        {u"12\t34", PayloadResult::NotHex, "\x12"},
        {u"１２", PayloadResult::NotHex, ""},  // full-width digits are not digits
        {u"12中", PayloadResult::NotHex, "\x12"},
    };
    for (const auto& c : cases) {
        const auto built = Hex(QString::fromUtf16(c.text));
        EXPECT_EQ(built.result, c.result) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(built.bytes, c.bytes) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(PayloadTest, HexTakesAtMost8192Bytes) {
    const auto full = Hex(QStringLiteral("5A ").repeated(8192));
    EXPECT_EQ(full.result, PayloadResult::Built);
    EXPECT_EQ(full.bytes, std::string(8192, 'Z'));

    const auto over = Hex(QStringLiteral("5a").repeated(8193));
    EXPECT_EQ(over.result, PayloadResult::TooLong);
    EXPECT_EQ(over.bytes.size(), 8192u);
}

TEST_F(PayloadTest, TextCarriesItsZeroByteInTheCodePage) {
    EXPECT_EQ(Text(QStringLiteral("ABC"), 1252).bytes, std::string("ABC\0", 4));
    EXPECT_EQ(Text(QStringLiteral("中"), 936).bytes, std::string("\xD6\xD0\0", 3));
    EXPECT_EQ(Text(QStringLiteral("中"), 1252).bytes, std::string("?\0", 2));
}

TEST_F(PayloadTest, TextTakesAtMost8192BytesWithItsZero) {
    const auto fits = Text(QString(8191, u'x'), 1252);
    EXPECT_EQ(fits.result, PayloadResult::Built);
    EXPECT_EQ(fits.bytes.size(), 8192u);

    Text(QStringLiteral("kept"), 1252);
    const auto over = Text(QString(8192, u'x'), 1252);
    EXPECT_EQ(over.result, PayloadResult::TooLong);
    EXPECT_EQ(over.bytes, std::string("kept\0", 5));  // buffer and length unchanged

    // Two bytes a character under 936: 4096 of them and the zero do not fit.
    EXPECT_EQ(Text(QString(4095, u'中'), 936).result, PayloadResult::Built);
    EXPECT_EQ(Text(QString(4096, u'中'), 936).result, PayloadResult::TooLong);
}

}  // namespace
}  // namespace scanbench
