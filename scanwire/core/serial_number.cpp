#include "core/serial_number.h"

#include <algorithm>
#include <array>

#include "core/command_reports.h"
#include "diagnostics/log.h"
#include "wire/serial_number_frames.h"

namespace scanwire {

namespace {

// Waits for the answer; hands its serial number over only once SnAnswerEvent
// has been signalled, and otherwise sets the length to 0.
bool AwaitAnswer(DeviceSession& session, char* sn, int* snLen) {
    if (!session.SnAnswerEvent->Wait(SnAnswerLimit)) {
        SCANWIRE_LOG_ERROR("serial number: no answer within %lld ms", static_cast<long long>(SnAnswerLimit.count()));
        *snLen = 0;
        return false;
    }
    std::copy_n(session.SnStore.Data.begin(), session.SnStore.Length, reinterpret_cast<std::uint8_t*>(sn));
    *snLen = session.SnStore.Length;
    return true;
}

}  // namespace

bool MatchSnResponse(DeviceSession& session, std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, wire::LongestAnswerMessage> unstuffed;
    const auto serial = wire::SerialFromAnswer(message, unstuffed);
    if (!serial) return false;

    std::copy(serial->begin(), serial->end(), session.SnStore.Data.begin());
    session.SnStore.Length = wire::SerialNumberLength;
    session.SnRequestPending.store(false, std::memory_order_release);
    session.SnAnswerEvent->Set();
    return true;
}

bool ReadSerialNumber(LibraryState& lib, char* sn, int* snLen) {
    // Nothing to write into: fail without touching either.
    if (sn == nullptr || snLen == nullptr) return false;
    if (!lib.session) {
        *snLen = 0;
        return false;
    }
    auto& session = *lib.session;

    // Another caller's request is outstanding: share its answer.
    if (session.SnRequestPending.load(std::memory_order_acquire)) {
        const bool answered = AwaitAnswer(session, sn, snLen);
        session.SnRequestPending.store(false, std::memory_order_relaxed);
        return answered;
    }

    std::array<std::uint8_t, wire::SnRequestRoom> request;
    const std::size_t requestLength = wire::BuildSnRequest(request);

    // Reset before the flag goes up and the flag before the request can
    // reach the scanner, so neither an old signal nor a quick answer is lost.
    session.SnAnswerEvent->Reset();
    session.SnRequestPending.store(true, std::memory_order_release);
    bool answered = false;
    if (WriteCommand(lib, request.data(), requestLength)) {
        answered = AwaitAnswer(session, sn, snLen);
    } else {
        *snLen = 0;
    }
    session.SnRequestPending.store(false, std::memory_order_relaxed);
    return answered;
}

bool ScannerAnswers(LibraryState& lib) {
    if (!lib.session) return false;
    auto& session = *lib.session;
    if (session.SnRequestPending.load(std::memory_order_acquire)) {
        if (session.SnAnswerEvent->Wait(SnAnswerLimit)) return true;
        session.SnRequestPending.store(false, std::memory_order_relaxed);
        return false;
    }
    char serial[wire::SerialNumberLength];
    int serialLength = 0;
    return ReadSerialNumber(lib, serial, &serialLength);
}

}  // namespace scanwire
