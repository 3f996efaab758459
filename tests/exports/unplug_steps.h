// Steps the unplug tests share: pulling the plug on a test scanner, and
// waiting until the library has taken it up again.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {

// The simulator hangs up on the host as it unplugs; the library sees the end
// of the stream at once, and this leaves it time to have said so.
// `unplugs`: how many times the scanner has now been let go of.
inline void UnplugAndSettle(TestScanner& scanner, int unplugs = 1) {
    scanner.Run("unplug");
    ASSERT_TRUE(scanner.events().WaitFor("closed", 5s, unplugs));
    std::this_thread::sleep_for(100ms);
}

// The scanner is back once the serial-number exchange goes through it
// again; before that a scan could fall into the drain of what it queued.
inline bool WaitUntilBack(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ConnectStaus()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace scanwire::testing
