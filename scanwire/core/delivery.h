// The dispatcher thread: hands each committed message to the host's
// callback, straight from the ring, then gives its space back. Each message
// is offered to the command port first: the serial-number answer awaited is
// taken out there and never reaches the callback.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "core/command_port.h"
#include "core/message_ring.h"
#include "core/worker_thread.h"
#include "scanwire/scanwire.h"

namespace scanwire {

class Delivery {
public:
    explicit Delivery(CommandPort& commands) : commands_(commands) {}

    // The ring's memory and semaphore, of a device's sizes or (for a
    // fuzzer) smaller ones; false when refused.
    bool Allocate(int dataBytes = DataAreaBytes, int slots = SlotCount) { return ring_.Allocate(dataBytes, slots); }
    // The reader's side of the ring: it commits.
    MessageRing& Ring() { return ring_; }
    const MessageRing& Ring() const { return ring_; }

    // Read afresh for every message, so a new callback applies from the next one.
    void SetCallback(ReceiveCallback callback) { callback_.store(callback, std::memory_order_release); }

    bool Start(platform::Event& started);
    void SignalStop();
    void Join() { dispatcher_.Join(); }
    // Once the reader has ended: says how many messages the ring dropped.
    void ReportDrops() { ring_.ReportDrops(); }

    // One turn: waits for a committed message, with no limit, and delivers
    // it. Outside the dispatcher thread only for a fuzzer or the bench,
    // which call MarkRunning first, since a cycle delivers only while its
    // thread is meant to run.
    void DispatcherCycle();
    void MarkRunning() { dispatcher_.MarkRunning(); }

private:
    CommandPort& commands_;
    std::atomic<ReceiveCallback> callback_{nullptr};
    MessageRing ring_;
    WorkerThread dispatcher_;
};

// The symbology of the message the callback running on this thread was
// given, for programs that link the library's code (scanwire watch): the
// callback itself has no place for it. Empty outside a callback, and when
// the scanner named none.
std::string_view DeliveredSymbology();

}  // namespace scanwire
