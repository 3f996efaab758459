#include "virtual_test_scanner.h"

namespace scanwire::testing {

VirtualTestScanner::VirtualTestScanner(ScannerIds ids, sim::VirtualScannerOptions options)
    : ids_(ids), events_(std::make_unique<EventLog>()) {
    options.vendorId = ids.vid;
    options.productId = ids.pid;
    scanner_ = std::make_unique<sim::VirtualScanner>(
        std::move(options), [log = events_.get()](const std::string& line) { log->Add(line); });
}

}  // namespace scanwire::testing
