// A virtual scanner: presents one scanner on the virtual link so the kit can
// be tested and shown without hardware. Used in-process by the tests and
// wrapped by the scanwire-sim program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanwire::sim {

// IDs assigned to no company's product; the test bench uses them too.
inline constexpr unsigned DefaultVendorId = 0xF5CA;
inline constexpr unsigned DefaultProductId = 0x5C01;
inline constexpr std::array<std::uint8_t, 16> DefaultSerial{
    'S', 'W', '-', 'S', 'I', 'M', '-', '0', '0', '0', '0', '0', '0', '0', '0', '1'};

struct VirtualScannerOptions {
    unsigned vendorId = DefaultVendorId;
    unsigned productId = DefaultProductId;
    std::array<std::uint8_t, 16> serial = DefaultSerial;
    unsigned inputLength = 64;   // declared input report length, report ID included
    unsigned outputLength = 64;  // declared output report length, report ID included
    // Socket file name inside the per-user directory. Empty: the regular
    // name for the IDs, made unique per process and instance. Tests set it
    // to present unusual paths.
    std::string socketName;
    // Reports without report IDs. Only a scanner presented through uhid can
    // number none: the socket link always carries the ID byte.
    bool numberedReports = true;
    // scanwire-sim --uhid: presented through /dev/uhid (UhidScanner).
    bool throughUhid = false;
    // Called on the scanner's own thread with each input report just before
    // every attempt to send it to the host (again when a full socket made
    // the last attempt wait), free to change its bytes: measurements write
    // the time of sending into it. Empty: reports go out as queued. Socket
    // link only.
    std::function<void(std::span<std::uint8_t> report)> beforeSend;
};

class VirtualScanner {
public:
    // Receives every event line ("ready PATH", "opened", "closed",
    // "out HEX", ...) on the scanner's own thread. It must not call
    // Execute: that thread is the one that carries commands out.
    using EventSink = std::function<void(const std::string& line)>;

    // Starts listening at once. Throws std::runtime_error with a one-line
    // reason when the scanner cannot be presented.
    VirtualScanner(VirtualScannerOptions options, EventSink sink);
    ~VirtualScanner();

    VirtualScanner(const VirtualScanner&) = delete;
    VirtualScanner& operator=(const VirtualScanner&) = delete;

    // Carries out one command line and returns when it is done (after the
    // pause of a `sleep`). Returns an error text naming what was wrong, or
    // an empty string.
    std::string Execute(std::string_view commandLine);

    // Sends the messages in order, each as a `scanhex` command would, as one
    // command: no answer goes out until all are queued. For load tests, which
    // need more messages per second than command lines carry.
    std::string SendMessages(const std::vector<std::vector<std::uint8_t>>& messages);

    // True once `quit` has been carried out.
    bool Finished() const;

    // Full path of the listening socket.
    std::string Path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scanwire::sim
