/*
 * Assembles command frames, doubles their DLE bytes for the wire and undoes the doubling. To send,
 * BuildDleFrame comes first and StuffDleFrame second, so the length field and CRC describe the
 * undoubled bytes; on receipt UnstuffDleFrame must run before either is tested. Each of the three
 * writes into the caller's buffer and returns the length written, or 0 on failure.
 */
#include "wire/dle_frame.h"

#include <algorithm>

namespace scanwire::wire {

namespace {

// Each entry is the CRC register after eight shifts of one top byte, which lets Crc16Xmodem take a
// whole byte per step. Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth
// makes it 0x1021.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned top = 0; top < 256; ++top) {
        std::uint16_t crc = static_cast<std::uint16_t>(top << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        table[top] = crc;
    }
    return table;
}

constexpr auto CrcTable = MakeCrcTable();

}  // namespace

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ CrcTable[((crc >> 8) ^ byte) & 0xFF]);
    }
    return crc;
}

std::size_t BuildDleFrame(const CommandBytes& command, std::span<const std::uint8_t> data,
                          std::span<std::uint8_t> out) {
    const std::size_t length = MinFrameLength + data.size();
    // The length field counts itself, the command and the data.
    const std::size_t lengthField = length - 6;
    // Tested before the first write, so a refused call leaves out untouched. The two-byte field
    // allows at most 65529 data bytes.
    if (out.size() < length || lengthField > 0xFFFF) return 0;
    out[0] = Dle;
    out[1] = Stx;
    out[2] = static_cast<std::uint8_t>(lengthField >> 8);
    out[3] = static_cast<std::uint8_t>(lengthField);
    std::copy(command.begin(), command.end(), out.begin() + 4);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    // Covers everything from the length field up to the CRC: without data that is offsets 2 to 7,
    // and the CRC lands at 8 and 9.
    const std::uint16_t crc = Crc16Xmodem(out.subspan(2, length - 6));
    out[length - 4] = static_cast<std::uint8_t>(crc >> 8);
    out[length - 3] = static_cast<std::uint8_t>(crc);
    out[length - 2] = Dle;
    out[length - 1] = Etx;
    return length;
}

std::size_t StuffDleFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out) {
    if (frame.size() < MinFrameLength) return 0;
    // The length and CRC bytes are doubled too: ten data bytes give the length field 00 10, sent
    // as 00 10 10.
    const auto inner = frame.subspan(2, frame.size() - 4);
    const auto doubled = static_cast<std::size_t>(std::count(inner.begin(), inner.end(), Dle));
    const std::size_t length = frame.size() + doubled;
    if (out.size() < length) return 0;
    std::size_t at = 0;
    out[at++] = frame[0];
    out[at++] = frame[1];
    for (const std::uint8_t byte : inner) {
        out[at++] = byte;
        if (byte == Dle) out[at++] = Dle;
    }
    out[at++] = frame[frame.size() - 2];
    out[at++] = frame[frame.size() - 1];
    return at;
}

std::size_t UnstuffDleFrame(std::span<const std::uint8_t> wire, std::span<std::uint8_t> out) {
    if (wire.size() < 4) return 0;
    std::size_t at = 0;
    const auto put = [&](std::uint8_t byte) {
        // Room is tested byte by byte, so a call that returns 0 may already have filled part of
        // out.
        if (at >= out.size()) return false;
        out[at++] = byte;
        return true;
    };
    if (!put(Dle) || !put(wire[1])) return 0;
    const auto inner = wire.subspan(2, wire.size() - 4);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Stepping onto the second DLE of a pair keeps it from pairing again with the next byte:
        // 10 10 10 becomes 10 10.
        if (inner[i] == Dle && i + 1 < inner.size() && inner[i + 1] == Dle) ++i;
        if (!put(inner[i])) return 0;
    }
    if (!put(Dle) || !put(Etx)) return 0;
    return at;
}

}  // namespace scanwire::wire
