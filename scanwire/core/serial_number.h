// The serial-number exchange: the library's own request to the scanner and
// the test that takes the scanner's answer out of the message stream.
// The caller's thread and the dispatcher meet through the pending flag, the
// answer event and the store, in a fixed order: the caller resets the event,
// raises the flag, then sends; the dispatcher stores, clears the flag, then
// signals; the caller reads the store only after the signal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "core/presence_record.h"
#include "platform/platform.h"
#include "wire/serial_number_frames.h"

namespace scanwire {

// The data of the last accepted serial-number answer. Written by the
// dispatcher before it signals the answer event, read by a caller only
// after that signal.
struct SerialNumberStore {
    std::uint16_t Length = 0;
    wire::SerialNumber Data{};
};

class SerialNumberExchange {
public:
    // `closing` is raised by the close before it wakes the waiting calls;
    // `presence` says whether the scanner went meanwhile.
    SerialNumberExchange(const std::atomic<bool>& closing, const PresenceRecord& presence);
    // False when the system refused the answer's event.
    bool Ready() const { return answerEvent_.has_value(); }

    // The caller's side: sends the request with `sendRequest` and waits for
    // the answer; while another thread's request is outstanding, sends
    // nothing and shares its answer. A close meanwhile ends the wait with false.
    bool Ask(char* sn, int* snLen, const std::function<bool()>& sendRequest);

    // The dispatcher's side, offered each message: true when a request is
    // pending and the message is its answer. The flag is read once per
    // message: one taken before a request went out goes to the callback
    // untested.
    bool Offer(std::span<const std::uint8_t> message) {
        return pending_.load(std::memory_order_acquire) && MatchSnResponse(message);
    }
    // True when the message is the answer: its serial number is stored, the
    // pending flag cleared and the waiting caller woken; the message must
    // then not reach the callback. The message itself is never changed.
    bool MatchSnResponse(std::span<const std::uint8_t> message);

    // Wakes a caller waiting for the answer: the device went, or closing.
    void WakeWaiting() { answerEvent_->Set(); }
    // Closing, after `closing` is raised: also wakes a caller waiting for the
    // last request's readers.
    void WakeForClose();

    // For tests and the bench: a request outstanding as if sent, the store
    // empty; and what an offer left.
    void ExpectAnswer();
    bool Pending() const { return pending_.load(); }
    bool AnswerSignalled() { return answerEvent_->Wait(platform::Milliseconds{0}); }
    const SerialNumberStore& Stored() const { return store_; }

private:
    bool JoinRequest(std::unique_lock<std::mutex>& lock, bool& sendRequest);
    void LeaveRequest(std::unique_lock<std::mutex>& lock);
    bool AwaitAnswer(char* sn, unsigned absences);

    const std::atomic<bool>& closing_;
    const PresenceRecord& presence_;
    std::atomic<bool> pending_{false};
    std::optional<platform::Event> answerEvent_;
    SerialNumberStore store_;
    // The callers of one request: the one that sent it and those that share
    // its answer. A new request waits until every caller of the last has
    // read the store, so the dispatcher never writes it under a reader.
    std::mutex callersMutex_;
    std::condition_variable allRead_;
    int readers_ = 0;  // under `callersMutex_`
};

}  // namespace scanwire
