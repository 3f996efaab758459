// The seam between the scanner engine and what shows the scanner to hosts:
// the virtual link's socket, the kernel's uhid, a named pipe. The
// engine knows the scanner's behaviour; a presentation knows only how a
// host finds it, opens it, reads its input reports and writes its output
// reports. Both run on the engine's one I/O thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io_wait.h"

namespace scanwire::sim {

// What a presentation tells the engine as it happens.
class HostSide {
public:
    virtual void HostOpened() = 0;
    // Also when the presentation hangs up on the host itself (a broken
    // connection, Vanish).
    virtual void HostClosed() = 0;
    // One output report as the device receives it, never empty; returns how
    // many bytes to acknowledge.
    virtual std::uint32_t OutputReport(std::span<const std::uint8_t> report) = 0;
    // False while output reports should stay with the host unread.
    virtual bool TakesOutputReports() const = 0;

protected:
    ~HostSide() = default;
};

class Presentation {
public:
    virtual ~Presentation() = default;

    // Makes the scanner visible and returns where, for the "ready" line.
    // Throws std::runtime_error with a one-line reason.
    virtual std::string Appear() = 0;
    // Makes it vanish; a host that has it open is hung up on.
    virtual void Vanish() = 0;
    virtual bool Visible() const = 0;
    virtual bool HostConnected() const = 0;

    enum class Sent { Yes, Full, HostGone };
    // One input report to the connected host. Full: try again when the
    // host has read (the presentation polls for it); HostGone: the host was
    // hung up on and HostClosed told.
    virtual Sent SendInput(std::span<const std::uint8_t> report) = 0;

    // Why only `writes ok` can be kept; empty when every mode can.
    virtual std::string_view WhyOnlyOkWrites() const { return {}; }

    // The I/O thread's wait: Watch appends the items to wait on
    // (`inputWaiting`: reports wait to be sent), Serve gets the same ones
    // back with what the wait saw.
    virtual void Watch(std::vector<WaitItem>& items, bool inputWaiting) = 0;
    virtual void Serve(std::span<const WaitItem> items) = 0;
};

}  // namespace scanwire::sim
