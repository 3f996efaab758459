// GetDeviceSn and ConnectStaus, and the dispatcher's side of the exchange.
// The caller's thread and the dispatcher meet through SnRequestPending,
// SnAnswerEvent and SnStore, in a fixed order: the caller resets the event,
// raises the flag, then sends; the dispatcher stores, clears the flag, then
// signals; the caller reads the store only after the signal.
#include "core/serial_number.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/library_state.h"
#include "diagnostics/log.h"
#include "frame/dle_frame.h"
#include "scanwire/scanwire.h"

namespace scanwire {

namespace {

constexpr frame::CommandBytes SnRequestCommand{0xA3, 0xA1, 0xB6, 0x01};
constexpr frame::CommandBytes SnAnswerCommand{0xA1, 0xA3, 0xB6, 0x81};
constexpr std::size_t SerialLength = 16;
constexpr std::size_t SnAnswerLength = frame::MinFrameLength + SerialLength;
// An answer longer than this cannot be ours: the stuffed answer is at most 52.
constexpr std::uint16_t LongestAnswerMessage = 64;

// Returns the answer's serial number, or nothing when the message is not an
// acceptable answer. The length field may be short of the frame's true
// length (any value up to 22 passes), and the byte after the first DLE is
// not looked at.
std::optional<std::span<const std::uint8_t>> SerialFromAnswer(
    std::span<const std::uint8_t> message, std::span<std::uint8_t, LongestAnswerMessage> unstuffed) {
    const std::size_t length = message.size();
    if (length < frame::MinFrameLength || length > LongestAnswerMessage) return std::nullopt;
    if (message[0] != frame::Dle || message[length - 2] != frame::Dle || message[length - 1] != frame::Etx) {
        return std::nullopt;
    }
    const std::size_t n = frame::UnstuffDleFrame(message, unstuffed);
    if (n < frame::MinFrameLength) return std::nullopt;
    const auto answer = std::span<const std::uint8_t>(unstuffed).first(n);
    if (!frame::FrameCrcHolds(answer)) return std::nullopt;
    if (frame::FrameLengthField(answer) > n - 6) return std::nullopt;
    if (!std::ranges::equal(frame::FrameCommand(answer), SnAnswerCommand) || n != SnAnswerLength) {
        return std::nullopt;
    }
    return frame::FrameData(answer);
}

// Waits for the answer; hands its serial number over only once SnAnswerEvent
// has been signalled, and otherwise sets the length to 0.
bool AwaitAnswer(LibraryState& lib, char* sn, int* snLen) {
    if (!lib.SnAnswerEvent->Wait(SnAnswerLimit)) {
        SCANWIRE_LOG_ERROR("serial number: no answer within %lld ms", static_cast<long long>(SnAnswerLimit.count()));
        *snLen = 0;
        return false;
    }
    std::copy_n(lib.SnStore.Data.begin(), lib.SnStore.Length, reinterpret_cast<std::uint8_t*>(sn));
    *snLen = lib.SnStore.Length;
    return true;
}

}  // namespace

std::size_t BuildSnRequest(std::span<std::uint8_t, SnRequestRoom> out) {
    std::array<std::uint8_t, frame::MinFrameLength> request;
    const std::size_t length = frame::BuildDleFrame(SnRequestCommand, {}, request);
    return frame::StuffDleFrame(std::span(request).first(length), out);
}

bool MatchSnResponse(const std::uint8_t* message, std::uint16_t length) {
    auto& lib = Library();
    std::array<std::uint8_t, LongestAnswerMessage> unstuffed;
    const auto serial = SerialFromAnswer(std::span(message, length), unstuffed);
    if (!serial) return false;

    std::copy(serial->begin(), serial->end(), lib.SnStore.Data.begin());
    lib.SnStore.Length = SerialLength;
    lib.SnRequestPending.store(false, std::memory_order_release);
    lib.SnAnswerEvent->Set();
    return true;
}

}  // namespace scanwire

using namespace scanwire;

extern "C" bool GetDeviceSn(char* sn, int* snLen) {
    // Nothing to write into: fail without touching either.
    if (sn == nullptr || snLen == nullptr) return false;
    auto& lib = Library();
    if (!lib.SnAnswerEvent) {  // no device open
        *snLen = 0;
        return false;
    }

    // Another caller's request is outstanding: share its answer.
    if (lib.SnRequestPending.load(std::memory_order_acquire)) {
        const bool answered = AwaitAnswer(lib, sn, snLen);
        lib.SnRequestPending.store(false, std::memory_order_relaxed);
        return answered;
    }

    std::array<std::uint8_t, SnRequestRoom> request;
    const std::size_t requestLength = BuildSnRequest(request);

    // Reset before the flag goes up and the flag before the request can
    // reach the scanner, so neither an old signal nor a quick answer is lost.
    lib.SnAnswerEvent->Reset();
    lib.SnRequestPending.store(true, std::memory_order_release);
    bool answered = false;
    if (WriteUsb(request.data(), requestLength)) {
        answered = AwaitAnswer(lib, sn, snLen);
    } else {
        *snLen = 0;
    }
    lib.SnRequestPending.store(false, std::memory_order_relaxed);
    return answered;
}

extern "C" bool ConnectStaus(void) {
    auto& lib = Library();
    if (!lib.SnAnswerEvent) return false;
    if (lib.SnRequestPending.load(std::memory_order_acquire)) {
        if (lib.SnAnswerEvent->Wait(SnAnswerLimit)) return true;
        lib.SnRequestPending.store(false, std::memory_order_relaxed);
        return false;
    }
    char serial[SerialLength];
    int serialLength = 0;
    return GetDeviceSn(serial, &serialLength);
}
