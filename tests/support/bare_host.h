// A bare host: the host's side of a virtual scanner's link with no library
// between, as the scanner tests and the benchmarks play it: the hello, input
// reports, output reports and their acks. The same calls on every platform;
// Linux speaks the scanner's socket and the output channel its hello
// passes, Windows the scanner's input and output pipes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "os/windows/unique_handle.h"
#else
#include "os/linux/unique_fd.h"
#endif

namespace scanwire::testing {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One end of the link, owned.
#if defined(_WIN32)
using HostEnd = os::UniqueHandle;
#else
using HostEnd = os::UniqueFd;
#endif

struct BareHost {
    HostEnd input;   // the hello, then input reports; closing it hangs up
    HostEnd output;  // output reports out, their acks back
    Bytes descriptor;
};

// True while hosts can find the scanner at `where`: its socket file is
// there (Linux), or its marker (Windows).
bool Listed(const std::string& where);

// The scanner's input end at `where` (the scanner's Path()), the hello not
// taken; none when the scanner cannot be reached.
HostEnd Connect(const std::string& where);

// Connects and takes the hello; a host without ends when a step fails.
BareHost OpenBareHost(const std::string& where);

// One message: an input report, the hello, or an ack; nullopt when the
// scanner hung up or nothing came within `limit`.
std::optional<Bytes> Receive(const HostEnd& end, std::chrono::milliseconds limit = 10s);

// True when the scanner hangs up on `end` within 10 s; false for a message,
// and for silence.
bool HungUp(const HostEnd& end);

// One output report, whole; false when it did not go out.
bool Send(const HostEnd& end, const Bytes& report);

// The byte count of the next ack on the output end; nullopt when none came,
// or what came is no ack.
std::optional<std::uint32_t> ReceiveAck(const BareHost& host);

// True when a host that comes while another has the scanner is turned away:
// refused, or hung up on at once.
bool TurnedAway(const std::string& where);

// Splits the message back out of scan-data reports as a host would.
Bytes Reassemble(const std::vector<Bytes>& reports);

}  // namespace scanwire::testing
