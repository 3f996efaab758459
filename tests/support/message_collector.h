// A callback that keeps every delivered message, and an open by a test
// scanner's IDs. The open is inline: it calls whichever Scanwire build the
// program links, the shared library or the static core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "scanwire/scanwire.h"
#include "virtual_test_scanner.h"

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
// How many messages have been collected, without copying them.
std::size_t CollectedCount();
// What has been collected, taken out at once.
std::vector<DeliveredMessage> TakeCollected();
// True once at least `count` messages have been collected within `limit`.
bool WaitForCollected(std::size_t count, std::chrono::milliseconds limit = 5s);

// OpenDevice with the scanner's IDs.
inline bool OpenDeviceOf(const VirtualTestScanner& scanner) {
    return OpenDevice(static_cast<int>(scanner.ids().vid), static_cast<int>(scanner.ids().pid));
}

}  // namespace scanwire::testing
