// The DLE frame format and the serial-number request on the onWire.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "frame_bytes.h"
#include "wire/dle_frame.h"
#include "wire/serial_number_frames.h"

namespace scanwire {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::Frame;
using testing::Stuffed;

TEST(Crc16Xmodem, CheckValueAndZeroOverItsOwnCrc) {
    const std::string digits = "123456789";
    const Bytes bytes(digits.begin(), digits.end());
    EXPECT_EQ(wire::Crc16Xmodem(bytes), 0x31C3);
    EXPECT_EQ(wire::Crc16Xmodem(Bytes{0x00, 0x06, 0xA3, 0xA1, 0xB6, 0x01, 0x92, 0x09}), 0);
    EXPECT_EQ(wire::Crc16Xmodem({}), 0);
}

TEST(SerialNumberRequest, IsTheFixedTwelveBytes) {
    std::array<std::uint8_t, wire::SnRequestRoom> out{};
    const auto length = wire::BuildSnRequest(out);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length),
              (Bytes{0x10, 0x02, 0x00, 0x06, 0xA3, 0xA1, 0xB6, 0x01, 0x92, 0x09, 0x10, 0x03}));
}

TEST(DleStuffing, DoublesInnerDlesOnlyAndUndoesIt) {
    const Bytes frame = Frame({0x10, 0x10, 0x00, 0x01}, {0x10, 0x03, 0x10});
    const Bytes onWire = Stuffed(frame);
    const auto innerDles = std::count(frame.begin() + 2, frame.end() - 2, wire::Dle);
    EXPECT_GE(innerDles, 4);
    EXPECT_EQ(onWire.size(), frame.size() + static_cast<std::size_t>(innerDles));
    EXPECT_EQ(Bytes(onWire.begin(), onWire.begin() + 2), (Bytes{0x10, 0x02}));
    EXPECT_EQ(Bytes(onWire.end() - 2, onWire.end()), (Bytes{0x10, 0x03}));
    Bytes back(onWire.size());
    back.resize(wire::UnstuffDleFrame(onWire, back));
    EXPECT_EQ(back, frame);
}

TEST(SerialNumberRequest, IsRecognisedOnlyWhenWholeAndSound) {
    std::array<std::uint8_t, wire::SnRequestRoom> request{};
    const Bytes onWire(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(wire::BuildSnRequest(request)));
    EXPECT_TRUE(wire::IsSnRequest(onWire));
    Bytes crcOff = onWire;
    crcOff[8] ^= 1;
    EXPECT_FALSE(wire::IsSnRequest(crcOff));
    EXPECT_FALSE(wire::IsSnRequest(Bytes(onWire.begin(), onWire.end() - 1)));
    EXPECT_FALSE(wire::IsSnRequest(Stuffed(Frame(wire::SnAnswerCommand, {}))));
}

}  // namespace
}  // namespace scanwire
