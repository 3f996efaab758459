// The serial-number exchange: the library's own request to the scanner and
// the test that takes the scanner's answer out of the message stream.
// The caller's thread and the dispatcher meet through SnRequestPending,
// SnAnswerEvent and SnStore, in a fixed order: the caller resets the event,
// raises the flag, then sends; the dispatcher stores, clears the flag, then
// signals; the caller reads the store only after the signal.
#pragma once

#include <cstdint>
#include <span>

#include "core/library_state.h"

namespace scanwire {

// Offered each message by the dispatcher while a request is pending. True
// when the message is the answer: its serial number is stored, the pending
// flag cleared and the waiting caller woken; the message must then not reach
// the callback. The message itself is never changed.
bool MatchSnResponse(DeviceSession& session, std::span<const std::uint8_t> message);

// Sends the request and waits for the answer; while another thread's request
// is outstanding, sends nothing and shares its answer. A close meanwhile ends
// the wait with false; a point-of-sale scanner, at once.
bool ReadSerialNumber(LibraryState& lib, char* sn, int* snLen);

// True when the scanner answers the request within the answer limit; for a
// point-of-sale scanner, which has no such exchange, while its reads succeed.
bool ScannerAnswers(LibraryState& lib);

}  // namespace scanwire
