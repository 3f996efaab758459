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
#include "core/presence_record.h"
#include "core/worker_thread.h"
#include "scanwire/scanwire.h"

namespace scanwire {

// One scan as an event sink is given it: the bytes are valid only while
// the sink runs.
struct DeliveredScan {
    std::span<const std::uint8_t> data;
    MessageStatus status;
    std::string_view symbology;  // three characters, or empty
    platform::SteadyTime firstReport;
};

// Where a scanner opened through the scanner API delivers: every message,
// and its going and coming back, in the order the reader saw them, on the
// dispatcher thread, one at a time. Set when the scanner is built, so no
// event can come before it.
class EventSink {
public:
    virtual void Scan(const DeliveredScan& scan) = 0;
    virtual void PresenceChanged(Presence presence) = 0;

protected:
    ~EventSink() = default;
};

class Delivery {
public:
    explicit Delivery(CommandPort& commands, EventSink* sink = nullptr) : commands_(commands), sink_(sink) {}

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

    // The reader's side: with a sink, the scanner's going or coming back
    // goes through the ring behind the messages before it, so a message cut
    // by an unplug reaches the sink before its going. Without one, nothing.
    void CommitPresence(Presence presence);

private:
    void DeliverToSink(const StoredMessage& message);

    CommandPort& commands_;
    EventSink* const sink_;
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
