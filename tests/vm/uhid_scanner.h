// A virtual scanner of this process presented through uhid, so that the
// machine's kernel makes its hidraw node, with the log of what it saw.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "event_log.h"
#include "virtual_scanner.h"

namespace scanwire::vm {

class UhidScanner {
public:
    UhidScanner(unsigned vendorId, unsigned productId, sim::VirtualScannerOptions options = {}) {
        options.vendorId = vendorId;
        options.productId = productId;
        options.through = sim::PresentedThrough::Uhid;
        scanner_ = std::make_unique<sim::VirtualScanner>(std::move(options),
                                                         [this](const std::string& line) { events_.Add(line); });
    }

    // Carries out a command; its error text, empty when it went well.
    std::string Run(std::string_view line) { return scanner_->Execute(line); }
    testing::EventLog& events() { return events_; }

private:
    testing::EventLog events_;
    std::unique_ptr<sim::VirtualScanner> scanner_;
};

}  // namespace scanwire::vm
