// The framed command/answer format the scanner speaks for its own commands:
// DLE STX, big-endian length, four command bytes, data, CRC-16/XMODEM,
// DLE ETX; on the wire every DLE between STX and the closing DLE ETX is
// doubled. Platform-free and allocation-free, shared by the library and the
// virtual scanner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace scanwire::wire {

inline constexpr std::uint8_t Dle = 0x10;
inline constexpr std::uint8_t Stx = 0x02;
inline constexpr std::uint8_t Etx = 0x03;

// DLE STX, length, command, CRC, DLE ETX: a frame without data.
inline constexpr std::size_t MinFrameLength = 12;
inline constexpr std::size_t CommandLength = 4;
using CommandBytes = std::array<std::uint8_t, CommandLength>;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no
// final XOR. Run over covered bytes followed by their CRC (high byte
// first) it gives 0.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);

// Assembles the unstuffed frame for `command` and `data` into `out`; returns
// its length, MinFrameLength + data.size(), or 0 when `out` is too small.
std::size_t BuildDleFrame(const CommandBytes& command, std::span<const std::uint8_t> data,
                          std::span<std::uint8_t> out);

// The wire form of an unstuffed frame: the bytes between DLE STX and DLE ETX
// that equal DLE go out twice. Returns its length, or 0 when `frame` is
// shorter than MinFrameLength or `out` is too small.
std::size_t StuffDleFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out);

// Reverses the doubling: writes DLE, the wire's second byte, the bytes
// between them and the last two with each DLE DLE pair turned into one DLE
// (a lone DLE kept as it is), then DLE ETX. Returns the unstuffed length, or
// 0 when `wire` is shorter than 4 bytes or `out` is too small. It checks
// nothing else: the caller tests the markers, the CRC and the length.
std::size_t UnstuffDleFrame(std::span<const std::uint8_t> wire, std::span<std::uint8_t> out);

// Accessors of an unstuffed frame of at least MinFrameLength bytes.
inline std::uint16_t FrameLengthField(std::span<const std::uint8_t> frame) {
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}
inline bool FrameCrcHolds(std::span<const std::uint8_t> frame) {
    return Crc16Xmodem(frame.subspan(2, frame.size() - 4)) == 0;
}
inline std::span<const std::uint8_t> FrameCommand(std::span<const std::uint8_t> frame) {
    return frame.subspan(4, CommandLength);
}
inline std::span<const std::uint8_t> FrameData(std::span<const std::uint8_t> frame) {
    return frame.subspan(8, frame.size() - MinFrameLength);
}

}  // namespace scanwire::wire
