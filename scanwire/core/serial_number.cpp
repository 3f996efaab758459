#include "core/serial_number.h"

#include <algorithm>
#include <array>

#include "core/command_writer.h"
#include "core/session_lease.h"
#include "diagnostics/log.h"
#include "wire/serial_number_frames.h"

namespace scanwire {

namespace {

// Joins the request outstanding, or starts one once the last one's callers
// have all read the store. False when the device is closing. With the
// callers' lock held; `sendRequest` says whether this caller sends it.
bool JoinRequest(DeviceSession& session, std::unique_lock<std::mutex>& lock, bool& sendRequest) {
    sendRequest = !session.SnRequestPending.load(std::memory_order_acquire);
    if (sendRequest) {
        session.SnCallers.allRead.wait(lock, [&] { return session.SnCallers.readers == 0 || session.Closing; });
        if (session.Closing) return false;
        // Reset before the flag goes up and the flag before the request can
        // reach the scanner, so neither an old signal nor a quick answer is lost.
        session.SnAnswerEvent->Reset();
        session.SnRequestPending.store(true, std::memory_order_release);
    }
    ++session.SnCallers.readers;
    return true;
}

void LeaveRequest(DeviceSession& session, std::unique_lock<std::mutex>& lock) {
    lock.lock();
    // Lowered by every caller, answered or not: the next call sends afresh.
    session.SnRequestPending.store(false, std::memory_order_relaxed);
    if (--session.SnCallers.readers == 0) session.SnCallers.allRead.notify_all();
}

// Waits for the answer; copies the serial number out only once SnAnswerEvent
// has been signalled by an answer, not by a close or by the device going
// (`absences` is the count when the call began; the scanner may be back).
bool AwaitAnswer(DeviceSession& session, char* sn, unsigned absences) {
    const auto went = [&] { return session.Absences.load() != absences; };
    const bool signalled = !session.Closing && !went() && session.SnAnswerEvent->Wait(SnAnswerLimit);
    if (session.Closing) {
        SCANWIRE_LOG_ERROR("serial number: the device was closed while the answer was awaited");
        return false;
    }
    if (went()) {
        SCANWIRE_LOG_ERROR("serial number: the scanner went while the answer was awaited");
        return false;
    }
    if (!signalled) {
        SCANWIRE_LOG_ERROR("serial number: no answer within %lld ms", static_cast<long long>(SnAnswerLimit.count()));
        return false;
    }
    std::copy_n(session.SnStore.Data.begin(), session.SnStore.Length, reinterpret_cast<std::uint8_t*>(sn));
    return true;
}

bool SendRequest(DeviceSession& session) {
    std::array<std::uint8_t, wire::SnRequestRoom> request;
    const std::size_t requestLength = wire::BuildSnRequest(request);
    return SendCommand(session, request.data(), requestLength);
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
    *snLen = 0;
    const SessionLease session(lib.leases);
    if (!session) return false;
    if (session->PosScan) {
        SCANWIRE_LOG_ERROR(
            "serial number: a point-of-sale scanner (usage page 0x8C) has no serial-number exchange of ours");
        return false;
    }

    // Counted before the look: going after it wakes the wait below.
    const unsigned absences = session->Absences.load();
    if (session->DeviceGone) {
        SCANWIRE_LOG_ERROR("serial number: the scanner is gone");
        return false;
    }

    // Another caller's request outstanding: share its answer, send nothing.
    std::unique_lock lock(session->SnCallers.mutex);
    bool sendRequest = false;
    if (!JoinRequest(*session, lock, sendRequest)) return false;
    lock.unlock();
    const bool answered = (!sendRequest || SendRequest(*session)) && AwaitAnswer(*session, sn, absences);
    if (answered) *snLen = session->SnStore.Length;
    LeaveRequest(*session, lock);
    return answered;
}

bool ScannerAnswers(LibraryState& lib) {
    {
        // Nothing to ask a point-of-sale scanner: it is there while its reads succeed.
        const SessionLease session(lib.leases);
        if (!session || session->DeviceGone) return false;
        if (session->PosScan) return !session->ReadsFailing.load(std::memory_order_relaxed);
    }
    char serial[wire::SerialNumberLength];
    int serialLength = 0;
    return ReadSerialNumber(lib, serial, &serialLength);
}

}  // namespace scanwire
