// What every part of the soak shares: the broken-promise count, the bounds
// it holds calls to, and the scanner it drives.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message_collector.h"
#include "virtual_test_scanner.h"

namespace scanwire::soak {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using testing::TakeCollected;
using testing::WaitForCollected;

// Room above a call's own limit for a loaded machine: a call that needs
// more has not kept its bound.
constexpr auto CallMargin = 2s;
// Generous: a reader that spins takes a whole core.
constexpr double MostCpuWhileUnplugged = 0.5;
constexpr long MostResidentGrowthKiB = 8 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers hold freed memory back and grow shadow memory as they go.
constexpr bool ResidentMemoryMeaningful = false;
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif

// Broken promises, counted from the scanner-driving threads too.
extern std::atomic<int> failures;

// Counts and prints a broken promise.
void Check(bool holds, const std::string& what);

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A serial number with DLE bytes, so the answer arrives stuffed.
inline constexpr std::array<std::uint8_t, 16> SoakSerial{0x10, 'S', 'O', 'A', 'K', 0x10, 0x10, '-',
                                                         '0',  '0', '0', '0', '0', '0',  '1',  0x10};

// The test scanner under the soak's own IDs: a vendor ID of the soak's own
// and the process ID as product ID, so no test process running beside it
// presents or opens this scanner.
class SoakScanner {
public:
    SoakScanner();

    bool Open() const;
    // Opens with a fresh message collector registered as the callback.
    bool OpenCollecting();
    // Commands that cannot fail while the scanner is plugged in.
    void Run(std::string_view command);
    std::string Try(std::string_view command) { return scanner_.Execute(command); }
    // Waits until the scanner has seen every host it let in hang up, so
    // that its own descriptors for them are gone too.
    bool WaitUntilHostsLeft(Clock::duration limit);

private:
    testing::VirtualTestScanner scanner_;
};

// The parts of the run, each holding its own promises.
void OpenCloseCycles(SoakScanner& scanner, int cycles);
void UnplugMidMessage(SoakScanner& scanner);
void UnplugMidWrite(SoakScanner& scanner, const char* writes);
void UnplugMidSerialRequest(SoakScanner& scanner);
void PrintUnplugFigures();
void MalformedAmongValid(SoakScanner& scanner, unsigned seed);
void SerialWhileStreaming(SoakScanner& scanner);

}  // namespace scanwire::soak
