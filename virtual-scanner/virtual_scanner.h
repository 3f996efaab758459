// A virtual scanner: presents one scanner on the virtual link, or through
// the kernel's uhid, so the kit can be tested and shown without hardware.
// Used in-process by the tests and wrapped by the scanwire-sim program.
#pragma once

#include <string>

#include "scanner_engine.h"
#include "scanner_options.h"

namespace scanwire::sim {

// The engine under the presentation its options choose.
class VirtualScanner : public ScannerEngine {
public:
    using EventSink = sim::EventSink;

    // Presents the scanner at once. Throws std::runtime_error with a
    // one-line reason when the options do not pass CheckOptions or the
    // scanner cannot be presented.
    VirtualScanner(VirtualScannerOptions options, EventSink sink);

    // Full path of the listening socket; "/dev/uhid" through uhid; the
    // input pipe's name on Windows.
    std::string Path() const { return Where(); }
};

}  // namespace scanwire::sim
