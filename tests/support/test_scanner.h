// A virtual scanner of a test's own, with the event lines it printed. Needs
// no Scanwire build of its own, so hosts that link the shared library (the
// test bench's tests) use it as well as the library's own tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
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

}  // namespace scanwire::testing
