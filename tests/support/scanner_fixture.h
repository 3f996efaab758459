// What the library's end-to-end tests share: a test scanner (test_scanner.h),
// a callback that keeps every delivered message, and an open by its IDs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "test_scanner.h"

namespace scanwire::testing {

using namespace std::chrono_literals;

struct DeliveredMessage {
    std::string bytes;
    int status;
    bool operator==(const DeliveredMessage&) const = default;
};

// The ReceiveCallback the tests register, and what it has received.
int CollectMessage(const char* data, int length, unsigned char status);
void ClearCollected();
std::vector<DeliveredMessage> Collected();
// True once at least `count` messages have been collected within `limit`.
bool WaitForCollected(std::size_t count, std::chrono::milliseconds limit = 5s);

// OpenDevice with the scanner's IDs.
bool OpenScanner(const TestScanner& scanner);

}  // namespace scanwire::testing
