// An open scanner: built whole from what discovery found, stopped whole.
// It is the composition of four parts, each owning its fields:
//   the receiver (reader thread): the device, reading, reassembly, the
//     absence watch and take-up; it publishes the presence record;
//   the deadline (reader and watchdog thread): the receive time-out;
//   the delivery (dispatcher thread): the message ring and the callback;
//   the command port (callers' threads): commands and the serial number.
// Several may be open at once; the exports drive one, the library state's.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "core/command_port.h"
#include "core/deadline.h"
#include "core/delivery.h"
#include "core/discovery.h"
#include "core/presence_record.h"
#include "core/receiver.h"
#include "platform/platform.h"
#include "scanwire/scanwire.h"

namespace scanwire {

class Scanner {
    struct Key {};

public:
    // Discovery, opening, drain of stale input, the ring, and the three
    // worker threads started. Empty, with the reason logged, kept in `why`
    // (when given) and nothing held, when no scanner with these IDs opens,
    // when it is refused, or when a resource is. `receiveTimeOutMs` is read
    // afresh for every deadline and must outlive the scanner.
    // With a `sink`, every event goes there and the callback is never
    // called; it must outlive the scanner.
    static std::unique_ptr<Scanner> Open(const platform::InterfaceList& interfaces, int vid, int pid,
                                         const std::atomic<int>& receiveTimeOutMs, EventSink* sink = nullptr,
                                         platform::OpenFailure* why = nullptr);

    Scanner(Key, OpenedScanner opened, int vid, int pid, const std::atomic<int>& receiveTimeOutMs,
            EventSink* sink = nullptr);
    // Stops it, if not yet stopped.
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Wakes the calls waiting in it, which then fail, and ends the watchdog,
    // the reader and the dispatcher, in that order. The device handle and
    // then the buffers go when the scanner is destroyed. Must not run on one
    // of its workers.
    void Stop();
    // After Stop: says how many messages the ring dropped.
    void ReportDrops() { delivery_.ReportDrops(); }

    // The callers' side.
    CommandPort& Commands() { return commands_; }
    void SetCallback(ReceiveCallback callback) { delivery_.SetCallback(callback); }
    // The receive time-out changed: it applies at once.
    void ReceiveTimeOutChanged() { deadline_.Wake(); }
    bool Closing() const { return commands_.Closing(); }
    // A keyboard-mode scanner's layout, at once; false for another kind.
    bool SetKeyLayout(std::shared_ptr<const keyboard::KeyLayout> layout) {
        return commands_.Protocol().SetKeyLayout(std::move(layout));
    }

private:
    bool Start();

    const std::atomic<int>& receiveTimeOutMs_;
    // In this order: each part is built from those above it, and goes after
    // those below it (the device before the events its operations end on,
    // then the ring).
    PresenceRecord presence_;
    Deadline deadline_;
    CommandPort commands_;
    Delivery delivery_;
    Receiver receiver_;
    std::optional<platform::Event> started_;
    bool stopped_ = true;  // until the workers start
};

}  // namespace scanwire
