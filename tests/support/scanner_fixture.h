// What the end-to-end tests share: a virtual scanner of their own with its
// event log, and a callback that keeps every delivered message.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "virtual_scanner.h"

namespace scanwire::testing {

using namespace std::chrono_literals;

// Events the scanner printed, for tests to wait on.
class EventLog {
public:
    void Add(const std::string& line);
    // True once `line` has been logged `occurrence` times, within `limit`.
    bool WaitFor(std::string_view line, std::chrono::milliseconds limit = 5s, int occurrence = 1);
    int Count(std::string_view line) const;
    // True once `count` lines starting with `prefix` have been logged.
    bool WaitForLines(std::string_view prefix, std::size_t count, std::chrono::milliseconds limit = 5s);
    // The lines that start with `prefix`, the prefix taken off, in order.
    std::vector<std::string> Lines(std::string_view prefix) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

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

// IDs no other test process uses at the same time: a vendor ID of the
// tests' own and a product ID from the process ID, varied by `variant`.
struct ScannerIds {
    unsigned vid;
    unsigned pid;
};
ScannerIds UniqueIds(unsigned variant = 0);

// A virtual scanner presented for one test.
class TestScanner {
public:
    explicit TestScanner(ScannerIds ids, sim::VirtualScannerOptions options = {});

    // Runs commands in order; fails the test on an error.
    void Run(std::string_view commandLine);
    EventLog& events() { return *events_; }
    sim::VirtualScanner& scanner() { return *scanner_; }
    ScannerIds ids() const { return ids_; }

private:
    ScannerIds ids_;
    std::unique_ptr<EventLog> events_;
    std::unique_ptr<sim::VirtualScanner> scanner_;
};

// OpenDevice with the scanner's IDs.
bool OpenScanner(const TestScanner& scanner);

}  // namespace scanwire::testing
