/*
 * Builds and recognises the serial number request and its answer on top of the DLE frame
 * functions. Building assembles the plain frame, then doubles its DLE bytes; reading tests markers
 * on the wire, unstuffs, and only then looks at CRC, length field and command. The frame accessors
 * index without checks, so both readers first make sure that at least MinFrameLength bytes came
 * out.
 */
#include "wire/serial_number_frames.h"

#include <algorithm>
#include <array>

namespace scanwire::wire {

namespace {

constexpr std::size_t SnAnswerLength = MinFrameLength + SerialNumberLength;

// Needs at least two bytes; IsSnRequest tests the length before calling.
bool HasMarkers(std::span<const std::uint8_t> wire) {
    const std::size_t n = wire.size();
    return wire[0] == Dle && wire[1] == Stx && wire[n - 2] == Dle && wire[n - 1] == Etx;
}

}  // namespace

std::size_t BuildSnRequest(std::span<std::uint8_t, SnRequestRoom> out) {
    std::array<std::uint8_t, MinFrameLength> request;
    const std::size_t length = BuildDleFrame(SnRequestCommand, {}, request);
    return StuffDleFrame(std::span(request).first(length), out);
}

bool IsSnRequest(std::span<const std::uint8_t> command) {
    // Unstuffing puts the markers in itself, so they are judged on the wire.
    if (command.size() < MinFrameLength || !HasMarkers(command)) return false;
    std::vector<std::uint8_t> unstuffed(command.size());  // unstuffing never lengthens
    unstuffed.resize(UnstuffDleFrame(command, unstuffed));
    // Tested again because pairs shrink: 12 bytes on the wire with one DLE pair inside come out as
    // 11.
    if (unstuffed.size() < MinFrameLength) return false;
    return FrameLengthField(unstuffed) == unstuffed.size() - 6 && FrameCrcHolds(unstuffed) &&
           std::ranges::equal(FrameCommand(unstuffed), SnRequestCommand);
}

std::optional<std::span<const std::uint8_t>> SerialFromAnswer(
    std::span<const std::uint8_t> message, std::span<std::uint8_t, LongestAnswerMessage> scratch) {
    const std::size_t length = message.size();
    // The upper limit also guarantees that scratch has room, as unstuffing never lengthens.
    if (length < MinFrameLength || length > LongestAnswerMessage) return std::nullopt;
    if (message[0] != Dle || message[length - 2] != Dle || message[length - 1] != Etx) {
        return std::nullopt;
    }
    const std::size_t n = UnstuffDleFrame(message, scratch);
    if (n < MinFrameLength) return std::nullopt;
    const auto answer = std::span<const std::uint8_t>(scratch).first(n);
    if (!FrameCrcHolds(answer)) return std::nullopt;
    if (FrameLengthField(answer) > n - 6) return std::nullopt;
    // Requiring the exact frame length makes the data returned below exactly SerialNumberLength
    // bytes.
    if (!std::ranges::equal(FrameCommand(answer), SnAnswerCommand) || n != SnAnswerLength) {
        return std::nullopt;
    }
    // Points into scratch, not message, so the serial number lasts only until scratch is reused or
    // destroyed.
    return FrameData(answer);
}

std::vector<std::uint8_t> BuildSnAnswer(std::span<const std::uint8_t> data, const CommandBytes& command) {
    std::vector<std::uint8_t> unstuffed(MinFrameLength + data.size());
    BuildDleFrame(command, data, unstuffed);
    std::vector<std::uint8_t> onWire(2 * unstuffed.size());  // room for every byte doubled
    // Cuts the buffer to the bytes really written, since the room was reckoned for the worst case.
    onWire.resize(StuffDleFrame(unstuffed, onWire));
    return onWire;
}

}  // namespace scanwire::wire
