// The seam between the library's logic and the operating system. The logic
// includes no OS header; each platform folder implements these operations
// with its own means.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "descriptor/keyboard_report.h"
#include "descriptor/pos_scan_report.h"
#include "descriptor/report_descriptor.h"
#include "platform/interface_details.h"
#include "wire/device_ids.h"

namespace scanwire::platform {

using Milliseconds = std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

// The longest report, report ID included, that the library handles; it
// refuses devices that declare longer ones.
inline constexpr std::size_t MaxReportBytes = 64;

// A manual-reset event: a signal stays until reset; any thread may signal.
// The reader waits on ReadEvent together with the device, so an event is
// something a device wait can include.
class Event {
public:
    // Manual reset, not signalled; empty when the platform refuses one.
    static std::optional<Event> Create();
    Event(Event&& other) noexcept;
    Event& operator=(Event&& other) noexcept;
    ~Event();

    void Set();
    void Reset();
    // True when signalled within `limit`; no limit waits for ever.
    bool Wait(std::optional<Milliseconds> limit);
    // True when signalled before `deadline`, to the platform timer's precision
    // and never sooner.
    bool WaitUntil(SteadyTime deadline);

    std::intptr_t NativeHandle() const { return native_; }

private:
    explicit Event(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

// A counting semaphore with a maximum: a release that would pass it fails
// and changes nothing; a successful wait takes one count. A count that is
// there is taken without a system call.
class Semaphore {
public:
    // Initial count 0; empty when the platform refuses one.
    static std::optional<Semaphore> Create(std::int32_t maximum);
    Semaphore(Semaphore&&) noexcept;
    Semaphore& operator=(Semaphore&&) noexcept;
    ~Semaphore();

    bool Release();
    // True when a count was taken within `limit`; no limit waits for ever.
    bool Wait(std::optional<Milliseconds> limit);

private:
    struct State;
    explicit Semaphore(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Report lengths, report ID byte included, as the descriptor parser gives
// them; a platform whose HID stack tells them itself fills the same type.
using descriptor::ReportLengths;

// Where a standard point-of-sale scanner (HID usage page 0x8C) keeps its
// scanned data, as its descriptor declares them.
using descriptor::PosScanLayout;

// Where a keyboard (a scanner in keyboard mode) keeps its modifiers and
// keys, as its descriptor declares them.
using descriptor::KeyboardLayout;

// How far a read of one input report got.
enum class ReadProgress {
    Completed,  // a whole report is in the buffer
    Queued,     // no report yet; the read is outstanding
    Failed,     // the read failed, at once or on completion; the next may not
    Gone,       // the device has gone (unplugged): no read of it will succeed again
};

struct ReadResult {
    ReadProgress progress = ReadProgress::Failed;
    // The report's length, meaningful when Completed. A report longer than
    // the buffer fills it, and byteCount exceeds the buffer's size: its true
    // length where the platform can tell it.
    std::size_t byteCount = 0;
};

// How far a write of one output report got.
enum class WriteProgress {
    Completed,  // the write has ended; byteCount says how much went out
    Queued,     // the write is under way
    Failed,     // the write failed, at once or on completion
};

struct WriteResult {
    WriteProgress progress = WriteProgress::Failed;
    std::size_t byteCount = 0;  // meaningful when Completed
};

// One opened HID interface. Reads always deliver one whole report with the
// report ID first, never part of one or two at once; writes take one whole
// report with the report ID first.
class Device {
public:
    virtual ~Device() = default;

    // The report lengths the device declares; empty when they cannot be read.
    virtual std::optional<ReportLengths> ReadReportLengths() = 0;
    // The scanned-data report when the device is a standard point-of-sale
    // scanner; empty for any other device, and when the descriptor cannot
    // be read.
    virtual std::optional<PosScanLayout> ReadPosScanLayout() = 0;
    // The key report when the device is a keyboard; empty for any other
    // device, and where the platform cannot read keyboards as HID devices.
    virtual std::optional<KeyboardLayout> ReadKeyboardLayout() { return std::nullopt; }
    // Asks the platform to keep up to `reports` unread input reports.
    virtual void SetInputQueue(int reports) = 0;
    // Throws away, at once, whatever input the platform held for the device
    // before this handle was opened. False when it cannot tell what that
    // is: the held reports then come first, in one burst, and the caller
    // reads them away.
    virtual bool DiscardHeldInput() { return false; }

    // Starts reading one report into `report`.
    virtual ReadResult BeginRead(std::span<std::uint8_t> report) = 0;
    // Waits for the outstanding read to finish or for `wake` to be
    // signalled, up to `limit`. Queued in the result means the read is still
    // outstanding (woken, timed out, or the wait failed).
    virtual ReadResult WaitRead(Event& wake, std::optional<Milliseconds> limit) = 0;
    // Ends the outstanding read; returns once it has finished, so the report
    // buffer may be used again.
    virtual void CancelRead() = 0;

    // Starts writing one output report. The device works on its own copy,
    // so `report` may go as soon as this returns. `finished` is signalled
    // when a queued write ends.
    virtual WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) = 0;
    // Waits up to `limit` for the queued write to end. Queued in the result
    // means it has not ended.
    virtual WriteResult WaitWrite(Event& finished, Milliseconds limit) = 0;
    // Gives up the queued write; once this returns the device no longer
    // touches `finished` for it, and the next write starts afresh. Whether
    // the report still reaches the device is not known.
    virtual void CancelWrite() = 0;
};

// What presents an interface to the library.
enum class InterfaceKind {
    Hid,             // the system's HID stack: a hidraw node, a Windows HID interface
    VirtualScanner,  // a virtual scanner of this user, over the virtual link
};

// An interface as the system lists it. Each platform reads the IDs where
// its system keeps them (a hidraw node's uevent, a Windows device path, a
// virtual scanner's name); the logic compares the numbers.
struct ListedInterface {
    // What the system calls it; the scanner API opens it again by this text.
    std::string path;
    InterfaceKind kind = InterfaceKind::Hid;
    // Empty where the system tells none.
    std::optional<wire::DeviceIds> ids;

    bool Carries(int vid, int pid) const { return ids && ids->vid == vid && ids->pid == pid; }
};

// Why an interface did not open.
enum class OpenFault {
    NotFound,        // not there (any more), or nothing serves it
    NoAccess,        // this user may not open it
    Busy,            // another holds it, or it did not answer in time
    SystemRefused,   // the system refused what the open needs: memory, a handle, an event, a thread
    ReportsTooLong,  // it declares reports longer than MaxReportBytes
    NotAScanner,     // it opened, but nothing a scanner sends can be read from it
    Gone,            // it went while being opened
};

struct OpenFailure {
    OpenFault fault = OpenFault::NotFound;
    // The interface and the system's own words: its path, the errno's or
    // Windows error's text, and what grants access where something can.
    std::string detail;
};

// An opened device, or why the open failed. Read as a pointer to the device.
struct OpenResult {
    OpenResult(std::unique_ptr<Device> opened) : device(std::move(opened)) {}
    OpenResult(OpenFault fault, std::string detail) : failure{fault, std::move(detail)} {}

    explicit operator bool() const { return device != nullptr; }
    Device& operator*() const { return *device; }
    Device* operator->() const { return device.get(); }

    std::unique_ptr<Device> device;  // empty on failure
    // Why, when the device is empty; beside a device, discovery keeps here
    // what the scanner's other interfaces said.
    OpenFailure failure;
};

// How long an open may wait for the interface to answer (a virtual
// scanner's hello), and what ends that wait early.
struct OpenWait {
    Event* wake = nullptr;                    // once signalled, the open gives up
    std::optional<Milliseconds> answerLimit;  // empty: the link's own limit
};

// The present HID interfaces in a fixed order, addressable by index from 0.
class InterfaceList {
public:
    // Empty when the list cannot be obtained.
    static std::unique_ptr<InterfaceList> Take();
    virtual ~InterfaceList() = default;

    // The interface; empty past the end.
    virtual std::optional<ListedInterface> At(int index) const = 0;
    // What the system tells of a HID interface without reading from it;
    // nothing for a virtual scanner, which tells only through its hello.
    virtual InterfaceDetails DetailsAt(int /*index*/) const { return {}; }
    // Opens the interface for reading and writing, or says why it cannot be.
    virtual OpenResult Open(int index, const OpenWait& wait) const = 0;
    OpenResult Open(int index) const { return Open(index, OpenWait{}); }

    // One field of At, for callers that need no more.
    std::optional<std::string> PathAt(int index) const {
        auto listed = At(index);
        if (!listed) return std::nullopt;
        return std::move(listed->path);
    }
    std::optional<InterfaceKind> KindAt(int index) const {
        const auto listed = At(index);
        if (!listed) return std::nullopt;
        return listed->kind;
    }
};

// Tells of HID interfaces that appear, woken by the system's own notices,
// never by polling, so a thread waiting here while nothing appears is never
// woken. Only what appears after Start is told.
class InterfaceArrivals {
public:
    // Starts watching both kinds of interface; empty when the platform can
    // watch neither.
    static std::unique_ptr<InterfaceArrivals> Start();
    virtual ~InterfaceArrivals() = default;

    // Waits until interfaces appear, `wake` is signalled or `limit` passes
    // (none: no limit). Returns those that appeared, as InterfaceList lists
    // them; none when woken, timed out or failed.
    virtual std::vector<ListedInterface> Wait(Event& wake, std::optional<Milliseconds> limit) = 0;
};

}  // namespace scanwire::platform
