// The reader thread of an open scanner: reads its input reports one at a
// time, has them joined into messages (Reassembly), and meets a scanner that
// goes and comes back. A gone device is no longer read: its message in
// progress is delivered incomplete, the calls that need it fail at once, and
// the reader sleeps until the system tells of an interface with the
// scanner's IDs. That one is taken up under the rules an open uses, and
// delivery goes on from it with the same callback and receive time-out. The
// scanner stays open throughout; the presence record says which it is.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/command_port.h"
#include "core/deadline.h"
#include "core/delivery.h"
#include "core/discovery.h"
#include "core/limits.h"
#include "core/presence_record.h"
#include "core/reassembly.h"
#include "core/scanner_protocol.h"
#include "core/worker_thread.h"
#include "platform/platform.h"

namespace scanwire {

class Receiver {
public:
    // Takes the opened scanner's device and attaches it to `commands`.
    Receiver(OpenedScanner opened, int vid, int pid, Deadline& deadline, Delivery& delivery, CommandPort& commands,
             PresenceRecord& presence);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // False when the system refused the reader's event.
    bool Ready() const { return readEvent_.has_value(); }
    // Throws away whatever the device queued before it was opened.
    void DrainAtOpen();

    bool Start(platform::Event& started);
    void SignalStop();
    void Join() { reader_.Join(); }
    // Wakes the reader: a time-out flagged, or a stop.
    void Wake() { readEvent_->Set(); }

private:
    // One turn of the reader thread: one report read (or a wake-up), a
    // time-out handled, the report taken.
    void ReaderCycle();
    platform::ReadResult ReadOneReport(std::span<std::uint8_t> report);
    void PauseAfterFailedRead();

    // A scanner that goes and comes back (receiver_absence.cpp).
    enum class TakeUp { Taken, NotThere, NotYet, Refused };
    // The reader's step when a read says the device has gone.
    void TakeGone();
    // One turn of the reader while the scanner is gone: a wait for the
    // system's notices (or for a retry that is due), and a take-up when one
    // is ours.
    void AbsenceCycle();
    TakeUp TryTakeUp();
    void TakeUpOrRetry(bool noticed);
    bool SameReports(const OpenedScanner& opened) const;
    void ReplaceDevice(std::unique_ptr<platform::Device> device);
    std::optional<std::chrono::steady_clock::time_point> RetryDue() const;

    // The IDs the scanner was opened by: one that comes back is known by them.
    const int vid_;
    const int pid_;
    const platform::ReportLengths lengths_;
    const ScannerProtocol protocol_;
    Deadline& deadline_;
    Delivery& delivery_;
    CommandPort& commands_;
    PresenceRecord& presence_;

    std::optional<platform::Event> readEvent_;
    WorkerThread reader_;
    // The reader thread's report buffer.
    std::array<std::uint8_t, platform::MaxReportBytes> reportBuffer_;
    // The reader's pause after its last failed read; zero after a report.
    platform::Milliseconds failedReadPause_{0};
    Reassembly reassembly_;

    // The watch for a scanner that has gone.
    struct Absence {
        std::unique_ptr<platform::InterfaceArrivals> arrivals;  // empty while present, or when nothing can be watched
        // A scanner that is listed but did not open (a node udev has not yet
        // given us, a socket not yet listening) is tried again by its own
        // clock, counted from when it appeared: `retriesDone` of them so far.
        std::optional<std::chrono::steady_clock::time_point> appeared;
        int retriesDone = 0;
    };
    Absence absence_;

    // Last, so that it goes first: an operation still under way when the
    // device goes ends on the events above, which must still be there.
    // Replaced or dropped by the reader only, and then detached from the
    // command port first, under the lock every command holds.
    std::unique_ptr<platform::Device> device_;
};

}  // namespace scanwire
