// Finding the scanner among the present HID interfaces and opening it; the
// same rules take up a scanner that comes back.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "core/scanner_protocol.h"
#include "platform/platform.h"

namespace scanwire {

// How an interface's reports suit the library, from what it declares: its
// report lengths, and whether it lays out a point-of-sale scanner's scanned
// data or a keyboard's keys. Discovery opens by it; the scanner API's list
// shows by it.
enum class ReportFit {
    Ours,      // scan-data reports in and commands out, or a point-of-sale scanner's scanned data
    Keyboard,  // a keyboard: a scanner in keyboard mode, taken when no interface of the device is Ours
    Lacking,   // lengths it takes, but not both reports of ours
    Mute,      // no input report: nothing could ever be read from it
    Refused,   // lengths that cannot be read, or too long
};
ReportFit FitOfReports(const std::optional<platform::ReportLengths>& lengths, bool posScan, bool keyboard);

// Opens the first matching interface among indices 0..127 that opens and has
// both scan-data input reports and command output reports; when none has,
// the first matching one that opens and has an input report. One that does
// not open, or declares no input report, is skipped, its reason logged; the
// search ends at a first one that opens with lengths that cannot be read or
// are too long, which the open then refuses. `wait` bounds each open's wait
// for an answer. When none opens: NotFound when no interface carries the
// IDs, else the most telling of their reasons; beside a device, the most
// telling reason of those that did not open, if any.
platform::OpenResult FindDevice(const platform::InterfaceList& interfaces, int vid, int pid,
                                const platform::OpenWait& wait = {});

// True when one of the interfaces carries these IDs, whether it opens or not.
bool ListsMatching(const platform::InterfaceList& interfaces, int vid, int pid);

// A scanner opened and checked, not yet drained.
struct OpenedScanner {
    std::unique_ptr<platform::Device> device;
    platform::ReportLengths lengths;
    ScannerProtocol protocol;
};

// A scanner opened, or why none was.
struct ScannerOrFailure {
    std::optional<OpenedScanner> scanner;
    platform::OpenFailure failure;  // meaningful when there is no scanner
};

// Discovery and opening: the first matching interface that opens, refused
// when its report lengths cannot be read or are too long. No scanner, with
// the reason logged once and returned, when none is taken.
ScannerOrFailure OpenMatchingScanner(const platform::InterfaceList& interfaces, int vid, int pid,
                                     const platform::OpenWait& wait = {});

// Throws away whatever the device queued before it was opened: what the
// platform can discard at once, or else the burst of held reports, up to
// 512, ending at the first read that brings nothing within DrainGapLimit or
// fails, at DrainLimit whatever the scanner sends meanwhile, or once
// `keepGoing` is lowered (it is looked at after each clearing of
// `readEvent`, whose signal ends a wait).
void DrainStaleInput(platform::Device& device, platform::Event& readEvent, const std::atomic<bool>& keepGoing);

}  // namespace scanwire
