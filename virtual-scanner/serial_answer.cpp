#include "serial_answer.h"

#include <algorithm>

#include "frame/dle_frame.h"

namespace scanwire::sim {

namespace {

constexpr frame::CommandBytes RequestCommand{0xA3, 0xA1, 0xB6, 0x01};
constexpr frame::CommandBytes AnswerCommand{0xA1, 0xA3, 0xB6, 0x81};
constexpr frame::CommandBytes WrongAnswerCommand{0xA1, 0xA3, 0xB6, 0x82};

bool HasMarkers(std::span<const std::uint8_t> wire) {
    const std::size_t n = wire.size();
    return wire[0] == frame::Dle && wire[1] == frame::Stx && wire[n - 2] == frame::Dle && wire[n - 1] == frame::Etx;
}

}  // namespace

bool IsSerialRequest(std::span<const std::uint8_t> command) {
    // Unstuffing puts the markers in itself, so they are judged on the wire.
    if (command.size() < frame::MinFrameLength || !HasMarkers(command)) return false;
    std::vector<std::uint8_t> unstuffed(command.size());  // unstuffing never lengthens
    unstuffed.resize(frame::UnstuffDleFrame(command, unstuffed));
    if (unstuffed.size() < frame::MinFrameLength) return false;
    const auto commandBytes = frame::FrameCommand(unstuffed);
    return frame::FrameLengthField(unstuffed) == unstuffed.size() - 6 && frame::FrameCrcHolds(unstuffed) &&
           std::equal(commandBytes.begin(), commandBytes.end(), RequestCommand.begin());
}

std::optional<std::vector<std::uint8_t>> BuildSerialAnswer(const std::array<std::uint8_t, 16>& serial,
                                                           AnswerMode mode) {
    if (mode == AnswerMode::None) return std::nullopt;

    std::vector<std::uint8_t> data(serial.begin(), serial.end());
    if (mode == AnswerMode::Data15) data.pop_back();
    if (mode == AnswerMode::Data17) data.push_back(0x00);
    const auto& command = mode == AnswerMode::WrongCommand ? WrongAnswerCommand : AnswerCommand;

    std::vector<std::uint8_t> unstuffed(frame::MinFrameLength + data.size());
    frame::BuildDleFrame(command, data, unstuffed);
    const std::size_t n = unstuffed.size();
    if (mode == AnswerMode::BadCrc) unstuffed[n - 3] ^= 0xFF;
    if (mode == AnswerMode::Length23) {
        unstuffed[2] = 0;
        unstuffed[3] = 23;
        const std::uint16_t crc = frame::Crc16Xmodem(std::span(unstuffed).subspan(2, n - 6));
        unstuffed[n - 4] = static_cast<std::uint8_t>(crc >> 8);
        unstuffed[n - 3] = static_cast<std::uint8_t>(crc);
    }

    std::vector<std::uint8_t> wire(2 * n);  // room for every byte doubled
    wire.resize(frame::StuffDleFrame(unstuffed, wire));
    return wire;
}

}  // namespace scanwire::sim
