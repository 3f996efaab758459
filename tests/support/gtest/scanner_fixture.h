// What the library's end-to-end tests share: a test scanner that fails the
// test on a refused command, the message collector and an open by its IDs.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "message_collector.h"
#include "test_scanner.h"

namespace scanwire::testing {

// Runs the commands, then returns what was delivered once `expected`
// messages came (or the wait gave up), plus anything a little later.
inline std::vector<DeliveredMessage> DeliverAfter(TestScanner& scanner, const std::vector<std::string>& commands,
                                                  std::size_t expected) {
    for (const auto& command : commands) scanner.Run(command);
    WaitForCollected(expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Collected();
}

}  // namespace scanwire::testing
