// A bare host: the host's side of the virtual link with no library between,
// as the scanner tests and the benchmarks play it: the hello with its
// output channel, input reports, and the scanner's events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/linux/unique_fd.h"
#include "virtual_scanner.h"

namespace scanwire::sim {

using Bytes = std::vector<std::uint8_t>;
using os::UniqueFd;

// Events in the order the scanner emitted them.
class EventLog {
public:
    VirtualScanner::EventSink Sink();
    // The oldest event not yet taken; "(no event)" after 10 s without one.
    std::string Next();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
};

// Product IDs of their own, so that hosts searching in parallel test
// processes never find these scanners.
VirtualScannerOptions OwnOptions();

// A connected socket with a 10 s receive time-out, or none.
UniqueFd Connect(const std::string& path);

// True at end of stream; false for a packet, and for a time-out.
bool HungUp(int fd);

// One packet; nullopt at end of stream or on time-out.
std::optional<Bytes> Receive(int fd);

struct Host {
    UniqueFd socket;
    UniqueFd channel;  // closing it hangs up as closing the socket does
    Bytes descriptor;
};

// Connects and takes the hello; a Host without a socket when either fails.
Host OpenHost(const std::string& path);

// Splits the message back out of scan-data reports as a host would.
Bytes Reassemble(const std::vector<Bytes>& reports);

}  // namespace scanwire::sim
