// Everything that belongs to one open device: created by OpenDevice,
// dropped whole by CloseDevice once its three worker threads have ended and
// no call uses it any more. Fields shared between threads are atomics, each
// written by one side at a time.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/limits.h"
#include "core/message_ring.h"
#include "platform/platform.h"
#include "scanwire/scanwire.h"
#include "wire/serial_number_frames.h"

namespace scanwire {

// The message being joined. Reader thread only.
struct Reassembly {
    std::array<std::uint8_t, ReassemblyBytes> ReassemblyBuffer;
    std::uint32_t ReassemblyLength = 0;
    bool ReassemblyOverflow = false;
    // What a point-of-sale scanner said the code is; it goes with the message.
    Symbology MessageSymbology{};
};

// Shared by the reader thread and the watchdog thread. The watchdog sleeps
// until the deadline of the message in progress, or for good while there is
// none; WatchdogWake brings it back early.
struct ReceiveTiming {
    std::atomic<bool> MessageInProgress{false};
    std::atomic<bool> TimeOutExpired{false};
    // When the reader took the message's most recent continuation fragment,
    // in steady-clock nanoseconds.
    std::atomic<std::int64_t> LastFragmentTime{0};
    // The LastFragmentTime a time-out was judged on, written before
    // TimeOutExpired is raised.
    std::atomic<std::int64_t> ExpiredFragmentTime{0};
    // Raised by the watchdog while it sleeps with no deadline: only then does
    // a starting message need to wake it.
    std::atomic<bool> WatchdogIdle{false};
};

// The data of the last accepted serial-number answer. Written by the
// dispatcher before it signals SnAnswerEvent, read by a caller only after
// that signal.
struct SerialNumberStore {
    std::uint16_t Length = 0;
    wire::SerialNumber Data{};
};

// The callers of one serial-number request: the one that sent it and those
// that share its answer. A new request waits until every caller of the last
// has read SnStore, so the dispatcher never writes it under a reader.
struct SnRequestCallers {
    std::mutex mutex;
    std::condition_variable allRead;
    int readers = 0;  // under `mutex`
};

// The reader's watch for a scanner that has gone. Reader thread only.
struct Absence {
    std::unique_ptr<platform::InterfaceArrivals> arrivals;  // empty while present, or when nothing can be watched
    // A scanner that is listed but did not open (a node udev has not yet
    // given us, a socket not yet listening) is tried again by its own
    // clock, counted from when it appeared: `retriesDone` of them so far.
    std::optional<std::chrono::steady_clock::time_point> appeared;
    int retriesDone = 0;
};

struct WorkerThread {
    std::optional<std::thread> thread;
    std::atomic<bool> running{false};
};

struct DeviceSession {
    // The IDs OpenDevice was given: a scanner that comes back is known by them.
    int Vid = 0;
    int Pid = 0;
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    // Set for a standard point-of-sale scanner: its scanned-data reports are
    // read as its descriptor lays them out, and it takes no commands of ours.
    std::optional<platform::PosScanLayout> PosScan;

    std::optional<platform::Event> ReadEvent;
    std::optional<platform::Event> WriteEvent;
    std::optional<platform::Event> StartEvent;
    std::optional<platform::Event> SnAnswerEvent;
    std::optional<platform::Event> WatchdogWake;

    WorkerThread Watchdog;
    WorkerThread Reader;
    WorkerThread Dispatcher;

    std::atomic<ReceiveCallback> RegisteredCallback{nullptr};
    std::atomic<bool> SnRequestPending{false};
    // Raised by the reader while reads fail, lowered by the next report it
    // reads: how a scanner without the serial-number exchange tells that it
    // is there.
    std::atomic<bool> ReadsFailing{false};
    // Raised by the reader when a read says the device has gone, lowered
    // once it has taken up the scanner again: meanwhile the calls that need
    // the device fail at once. Absences counts the times it went, so a call
    // woken by one going knows even if the scanner is back by then.
    std::atomic<bool> DeviceGone{false};
    std::atomic<unsigned> Absences{0};
    SerialNumberStore SnStore;

    // Raised by CloseDevice before it wakes the calls waiting in the session:
    // a call that sees it gives up at once.
    std::atomic<bool> Closing{false};
    // Calls from several threads: one command goes out whole before the next
    // starts. Taken inside the exports, and by the reader only when the
    // device goes or comes back, never on a scan's path.
    std::mutex CommandInProgress;
    SnRequestCallers SnCallers;

    // The reader thread's report buffer.
    std::array<std::uint8_t, MaxReportLength> ReportBuffer;
    // The reader's pause after its last failed read; zero after a report.
    // Reader thread only.
    platform::Milliseconds FailedReadPause{0};
    Reassembly reassembly;
    Absence absence;
    ReceiveTiming timing;
    MessageRing ring;

    // Last, so that it goes first: an operation still under way when the
    // device goes ends on the events above, which must still be there.
    // Replaced or dropped by the reader only, and then only with
    // CommandInProgress held, which every other user holds.
    std::unique_ptr<platform::Device> DeviceHandle;
};

}  // namespace scanwire
