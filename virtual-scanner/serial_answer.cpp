#include "serial_answer.h"

#include <algorithm>

#include "wire/serial_number_frames.h"

namespace scanwire::sim {

namespace {

constexpr wire::CommandBytes WrongAnswerCommand{0xA1, 0xA3, 0xB6, 0x82};

}  // namespace

std::optional<std::vector<std::uint8_t>> BuildSerialAnswer(const wire::SerialNumber& serial, AnswerMode mode) {
    if (mode == AnswerMode::None) return std::nullopt;

    std::vector<std::uint8_t> data(serial.begin(), serial.end());
    if (mode == AnswerMode::Data15) data.pop_back();
    if (mode == AnswerMode::Data17) data.push_back(0x00);
    const auto& command = mode == AnswerMode::WrongCommand ? WrongAnswerCommand : wire::SnAnswerCommand;

    std::vector<std::uint8_t> unstuffed(wire::MinFrameLength + data.size());
    wire::BuildDleFrame(command, data, unstuffed);
    const std::size_t n = unstuffed.size();
    if (mode == AnswerMode::BadCrc) unstuffed[n - 3] ^= 0xFF;
    if (mode == AnswerMode::Length23) {
        unstuffed[2] = 0;
        unstuffed[3] = 23;
        const std::uint16_t crc = wire::Crc16Xmodem(std::span(unstuffed).subspan(2, n - 6));
        unstuffed[n - 4] = static_cast<std::uint8_t>(crc >> 8);
        unstuffed[n - 3] = static_cast<std::uint8_t>(crc);
    }

    std::vector<std::uint8_t> onWire(2 * n);  // room for every byte doubled
    onWire.resize(wire::StuffDleFrame(unstuffed, onWire));
    return onWire;
}

}  // namespace scanwire::sim
