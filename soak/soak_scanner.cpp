/*
 * Wraps the virtual scanner for the soak: commands reach it as text, an empty reply means success,
 * and broken promises add up in one atomic count.
 */
#include <cstdio>

#include "scanwire/scanwire.h"
#include "soak.h"

namespace scanwire::soak {

std::atomic<int> failures{0};

void Check(bool holds, const std::string& what) {
    if (holds) return;
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
}

namespace {

sim::VirtualScannerOptions SoakOptions() {
    sim::VirtualScannerOptions options;
    options.serial = SoakSerial;
    return options;
}

}  // namespace

SoakScanner::SoakScanner() : scanner_(testing::UniqueIds(), SoakOptions()) {}

bool SoakScanner::Open() const { return testing::OpenDeviceOf(scanner_); }

bool SoakScanner::OpenCollecting() {
    // Emptied before the open, so messages of an earlier session are not counted as this one's.
    testing::ClearCollected();
    if (!Open()) return false;
    SetCallback(testing::CollectMessage);
    return true;
}

void SoakScanner::Run(std::string_view command) {
    const std::string error = scanner_.Execute(command);
    Check(error.empty(), std::string(command.substr(0, 40)) + ": " + error);
}

bool SoakScanner::WaitUntilHostsLeft(Clock::duration limit) {
    auto& events = scanner_.events();
    // The target is the number of opens seen at this moment; rounding up makes 1.5 ms a 2 ms wait,
    // never a shorter one.
    return events.WaitFor("closed", std::chrono::ceil<std::chrono::milliseconds>(limit), events.Count("opened"));
}

}  // namespace scanwire::soak
