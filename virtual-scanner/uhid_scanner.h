// The virtual scanner presented through /dev/uhid instead of the private
// socket: the kernel makes it a real HID device with a hidraw node, so the
// library's hidraw backend and every other HID program see it. Same
// reports, same descriptor, same answers and commands as VirtualScanner.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "virtual_scanner.h"

namespace scanwire::sim {

class UhidScanner {
public:
    // Creates the device at once. Throws std::runtime_error with a one-line
    // reason when it cannot (no /dev/uhid, no write access to it).
    UhidScanner(VirtualScannerOptions options, VirtualScanner::EventSink sink);
    ~UhidScanner();  // the device goes with it

    UhidScanner(const UhidScanner&) = delete;
    UhidScanner& operator=(const UhidScanner&) = delete;

    // As VirtualScanner::Execute. `writes stall` and `writes short` are
    // refused: the kernel takes every output report at once and acks none.
    std::string Execute(std::string_view commandLine);
    bool Finished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scanwire::sim
