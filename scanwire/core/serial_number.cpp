#include "core/serial_number.h"

#include <algorithm>
#include <array>

#include "core/limits.h"
#include "diagnostics/log.h"

namespace scanwire {

SerialNumberExchange::SerialNumberExchange(const std::atomic<bool>& closing, const PresenceRecord& presence)
    : closing_(closing), presence_(presence), answerEvent_(platform::Event::Create()) {}

// Joins the request outstanding, or starts one once the last one's callers
// have all read the store. False when the device is closing. With the
// callers' lock held; `sendRequest` says whether this caller sends it.
bool SerialNumberExchange::JoinRequest(std::unique_lock<std::mutex>& lock, bool& sendRequest) {
    sendRequest = !pending_.load(std::memory_order_acquire);
    if (sendRequest) {
        allRead_.wait(lock, [&] { return readers_ == 0 || closing_; });
        if (closing_) return false;
        // Reset before the flag goes up and the flag before the request can
        // reach the scanner, so neither an old signal nor a quick answer is lost.
        answerEvent_->Reset();
        pending_.store(true, std::memory_order_release);
    }
    ++readers_;
    return true;
}

void SerialNumberExchange::LeaveRequest(std::unique_lock<std::mutex>& lock) {
    lock.lock();
    // Lowered by every caller, answered or not: the next call sends afresh.
    pending_.store(false, std::memory_order_relaxed);
    if (--readers_ == 0) allRead_.notify_all();
}

// Waits for the answer; copies the serial number out only once the event
// has been signalled by an answer, not by a close or by the device going
// (`absences` is the count when the call began; the scanner may be back).
bool SerialNumberExchange::AwaitAnswer(char* sn, unsigned absences) {
    const auto went = [&] { return presence_.Absences() != absences; };
    const bool signalled = !closing_ && !went() && answerEvent_->Wait(SnAnswerLimit);
    if (closing_) {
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
    std::copy_n(store_.Data.begin(), store_.Length, reinterpret_cast<std::uint8_t*>(sn));
    return true;
}

bool SerialNumberExchange::MatchSnResponse(std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, wire::LongestAnswerMessage> unstuffed;
    const auto serial = wire::SerialFromAnswer(message, unstuffed);
    if (!serial) return false;

    std::copy(serial->begin(), serial->end(), store_.Data.begin());
    store_.Length = wire::SerialNumberLength;
    pending_.store(false, std::memory_order_release);
    answerEvent_->Set();
    return true;
}

bool SerialNumberExchange::Ask(char* sn, int* snLen, const std::function<bool()>& sendRequest) {
    // Counted before the look: going after it wakes the wait below.
    const unsigned absences = presence_.Absences();
    if (presence_.Gone()) {
        SCANWIRE_LOG_ERROR("serial number: the scanner is gone");
        return false;
    }

    // Another caller's request outstanding: share its answer, send nothing.
    std::unique_lock lock(callersMutex_);
    bool sends = false;
    if (!JoinRequest(lock, sends)) return false;
    lock.unlock();
    const bool answered = (!sends || sendRequest()) && AwaitAnswer(sn, absences);
    if (answered) *snLen = store_.Length;
    LeaveRequest(lock);
    return answered;
}

void SerialNumberExchange::WakeForClose() {
    {
        // Taken so that a caller about to wait for the last request's readers
        // either sees closing or is waiting when told.
        const std::lock_guard callers(callersMutex_);
    }
    allRead_.notify_all();
    answerEvent_->Set();
}

void SerialNumberExchange::ExpectAnswer() {
    answerEvent_->Reset();
    store_ = {};
    pending_ = true;
}

}  // namespace scanwire
