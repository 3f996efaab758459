// The serial-number exchange below the exports: the CRC, the request on the
// wire and the test that accepts or rejects an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/presence_record.h"
#include "core/serial_number.h"
#include "frame_bytes.h"
#include "wire/dle_frame.h"
#include "wire/serial_number_frames.h"

namespace scanwire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Serial = std::array<std::uint8_t, 16>;

constexpr wire::CommandBytes AnswerCommand{0xA1, 0xA3, 0xB6, 0x81};

using testing::Frame;
using testing::Stuffed;

// Sets the length field and keeps the CRC right, so only the field is off.
Bytes WithLengthField(Bytes unstuffed, std::uint16_t field) {
    unstuffed[2] = static_cast<std::uint8_t>(field >> 8);
    unstuffed[3] = static_cast<std::uint8_t>(field);
    const auto crc = wire::Crc16Xmodem(std::span(unstuffed).subspan(2, unstuffed.size() - 6));
    unstuffed[unstuffed.size() - 4] = static_cast<std::uint8_t>(crc >> 8);
    unstuffed[unstuffed.size() - 3] = static_cast<std::uint8_t>(crc);
    return unstuffed;
}

// A serial with DLE bytes whose answer's CRC holds a DLE too, so that the
// answer shows stuffing in the data and in the CRC.
Serial SerialWithDleEverywhere() {
    Serial serial{0x10, 'S', 'N', 0x10, 0x10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
    for (unsigned last = 0; last < 256; ++last) {
        serial[15] = static_cast<std::uint8_t>(last);
        const Bytes answer = Frame(AnswerCommand, Bytes(serial.begin(), serial.end()));
        if (answer[24] == wire::Dle || answer[25] == wire::Dle) return serial;
    }
    ADD_FAILURE() << "no serial gives a CRC with a DLE byte";
    return serial;
}

class MatchSnResponseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exchange_.Ready());
        exchange_.ExpectAnswer();
    }

    std::atomic<bool> closing_{false};
    PresenceRecord presence_;
    SerialNumberExchange exchange_{closing_, presence_};
};

TEST_F(MatchSnResponseTest, AcceptsOnlyTheAnswerAndStoresItsSerialUnstuffed) {
    const Serial serial = SerialWithDleEverywhere();
    const Bytes data(serial.begin(), serial.end());
    const Bytes answer = Frame(AnswerCommand, data);
    const auto withSecondByte = [&](std::uint8_t second) {
        Bytes wire = Stuffed(answer);
        wire[1] = second;
        return wire;
    };
    const auto withCrcOff = [&] {
        Bytes spoiled = answer;
        spoiled[25] ^= 0x01;
        return Stuffed(spoiled);
    };
    // Zeros after the first two bytes, up to 65. Built in order: GCC 12
    // misreads an insert into the middle as writing out of bounds.
    const Bytes stuffed = Stuffed(answer);
    Bytes tooLong(stuffed.begin(), stuffed.begin() + 2);
    tooLong.resize(2 + 65 - stuffed.size(), 0x00);
    tooLong.insert(tooLong.end(), stuffed.begin() + 2, stuffed.end());

    struct Case {
        std::string name;
        Bytes message;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"DLEs doubled in serial and CRC", Stuffed(answer), true},
        {"second byte not STX", withSecondByte(0x7F), true},
        {"length field 23", Stuffed(WithLengthField(answer, 23)), false},
        {"length field 0xFFFF", Stuffed(WithLengthField(answer, 0xFFFF)), false},
        {"15 data bytes", Stuffed(Frame(AnswerCommand, Bytes(data.begin(), data.end() - 1))), false},
        {"17 data bytes", Stuffed(Frame(AnswerCommand, [&] { Bytes d = data; d.push_back(0); return d; }())), false},
        {"wrong CRC", withCrcOff(), false},
        {"other command byte", Stuffed(Frame({0xA1, 0xA3, 0xB6, 0x01}, data)), false},
        {"the request itself", Stuffed(Frame({0xA3, 0xA1, 0xB6, 0x01}, {})), false},
        {"not stuffed", answer, false},
        {"no leading DLE", [&] { Bytes b = Stuffed(answer); b[0] = 0x00; return b; }(), false},
        {"no closing ETX", [&] { Bytes b = Stuffed(answer); b.back() = 0x04; return b; }(), false},
        {"11 bytes", Bytes{0x10, 0x02, 0, 5, 0xA1, 0xA3, 0xB6, 0x81, 0, 0x10, 0x03}, false},
        {"65 bytes", tooLong, false},
    };
    for (std::uint16_t field = 0; field <= 22; ++field) {
        cases.push_back({"length field " + std::to_string(field), Stuffed(WithLengthField(answer, field)), true});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const bool accepted = exchange_.MatchSnResponse(c.message);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(exchange_.Pending(), !c.accepted);
        EXPECT_EQ(exchange_.AnswerSignalled(), c.accepted);
        EXPECT_EQ(exchange_.Stored().Length, c.accepted ? 16 : 0);
        if (c.accepted) {
            EXPECT_EQ(exchange_.Stored().Data, serial);
        }
    }
}

}  // namespace
}  // namespace scanwire
