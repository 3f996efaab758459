// A virtual scanner of a test's own, with the event lines it printed. Free
// of any test framework and of any Scanwire build, so GoogleTest suites, the
// soak program, the benchmarks and hosts that link the shared library (the
// test bench's tests) all use it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "event_log.h"
#include "scanner_ids.h"
#include "virtual_scanner.h"

namespace scanwire::testing {

// A virtual scanner presented for one test.
class VirtualTestScanner {
public:
    explicit VirtualTestScanner(ScannerIds ids, sim::VirtualScannerOptions options = {});

    // Carries out one command; returns the scanner's error text, empty on success.
    std::string Execute(std::string_view commandLine) { return scanner_->Execute(commandLine); }
    EventLog& events() { return *events_; }
    sim::VirtualScanner& scanner() { return *scanner_; }
    ScannerIds ids() const { return ids_; }

private:
    ScannerIds ids_;
    std::unique_ptr<EventLog> events_;
    std::unique_ptr<sim::VirtualScanner> scanner_;
};

}  // namespace scanwire::testing
