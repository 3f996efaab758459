// The serial-number matcher on any message, and the DLE stuffing on any
// frame: the matcher accepts only what an answer can look like and stores
// exactly its serial number; stuffing and unstuffing give back the frame;
// nothing is read or written outside the buffers given.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/limits.h"
#include "core/presence_record.h"
#include "core/serial_number.h"
#include "wire/dle_frame.h"
#include "fuzz_input.h"

namespace {

using namespace scanwire;
using fuzz::Require;

constexpr wire::CommandBytes AnswerCommand{0xA1, 0xA3, 0xB6, 0x81};

// One exchange for every input, set afresh before each offer.
SerialNumberExchange& Exchange() {
    static const std::atomic<bool> closing{false};
    static const PresenceRecord presence;
    static const std::unique_ptr<SerialNumberExchange> exchange = [] {
        auto fresh = std::make_unique<SerialNumberExchange>(closing, presence);
        Require(fresh->Ready(), "no event");
        return fresh;
    }();
    return *exchange;
}

void PrepareExchange() { Exchange().ExpectAnswer(); }

// Offers the message in a buffer of its own exact size.
bool Offer(std::span<const std::uint8_t> message) {
    PrepareExchange();
    const std::vector<std::uint8_t> copy(message.begin(), message.end());
    const bool accepted = Exchange().MatchSnResponse(copy);
    Require(std::equal(copy.begin(), copy.end(), message.begin()), "the matcher changed the message");
    Require(accepted != Exchange().Pending(), "the pending flag does not follow the result");
    Require(accepted == Exchange().AnswerSignalled(), "the event does not follow the result");
    return accepted;
}

void AnyMessage(std::span<const std::uint8_t> message) {
    if (!Offer(message)) return;
    const std::size_t n = message.size();
    Require(n >= wire::MinFrameLength && n <= 64, "accepted a message of impossible length");
    Require(message[0] == wire::Dle && message[n - 2] == wire::Dle && message[n - 1] == wire::Etx,
            "accepted a message without its frame markers");
    Require(Exchange().Stored().Length == 16, "stored a serial number that is not 16 bytes");
}

// A frame with its markers in place and any inner bytes: stuffing doubles
// each inner DLE, and unstuffing gives the frame back.
void RoundTrip(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < wire::MinFrameLength) return;
    std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
    frame[0] = wire::Dle;
    frame[frame.size() - 2] = wire::Dle;
    frame[frame.size() - 1] = wire::Etx;
    const auto dles = static_cast<std::size_t>(std::count(frame.begin() + 2, frame.end() - 2, wire::Dle));

    std::vector<std::uint8_t> tooSmall(frame.size() + dles - 1);
    Require(wire::StuffDleFrame(frame, tooSmall) == 0, "stuffed into a buffer too small");
    std::vector<std::uint8_t> wire(frame.size() + dles);
    Require(wire::StuffDleFrame(frame, wire) == wire.size(), "stuffed length is not frame plus doubled DLEs");

    std::vector<std::uint8_t> back(frame.size());
    Require(wire::UnstuffDleFrame(wire, back) == frame.size() && back == frame, "unstuffing lost the frame");
}

// Unstuffing any bytes into a buffer of any size stays inside it.
void UnstuffAnything(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::vector<std::uint8_t> out(bytes[0]);
    const std::size_t n = wire::UnstuffDleFrame(bytes.subspan(1), out);
    Require(n <= out.size(), "unstuffed length beyond the buffer");
}

// Any 16 bytes, framed as the scanner frames its answer, are accepted and
// stored as they are, 0x10 bytes included; the byte after the first DLE is
// not looked at.
void AnswerOf(fuzz::InputBytes& input) {
    std::array<std::uint8_t, 16> serial;
    for (auto& byte : serial) byte = input.Next();
    std::array<std::uint8_t, 28> frame;
    Require(wire::BuildDleFrame(AnswerCommand, serial, frame) == frame.size(), "cannot build an answer");
    std::array<std::uint8_t, 52> wire;
    const std::size_t length = wire::StuffDleFrame(frame, wire);
    wire[1] = input.Next();
    Require(Offer(std::span(wire).first(length)), "a sound answer was refused");
    Require(std::ranges::equal(Exchange().Stored().Data, serial), "the stored serial number differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, std::min<std::size_t>(size, MaxMessageLength));
    AnyMessage(bytes);
    RoundTrip(bytes);
    UnstuffAnything(bytes);
    fuzz::InputBytes input(bytes);
    AnswerOf(input);
    return 0;
}
