// The kernel's user-space HID interface (/dev/uhid), Linux only: a device
// created here is a real HID device to the kernel, with a hidraw node that
// any program on the machine can open. Nothing here knows the scanner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/linux/unique_fd.h"

namespace scanwire::sim {

inline constexpr char UhidPath[] = "/dev/uhid";

struct UhidIdentity {
    std::string name;  // HID_NAME
    std::string uniq;  // HID_UNIQ
    unsigned vendorId = 0;
    unsigned productId = 0;
};

// What the kernel tells the device. Requests for feature or input reports
// are answered by UhidDevice itself: the scanner has none to give.
struct UhidEvent {
    enum class Kind {
        Nothing,  // an event of no interest, or none was waiting
        Opened,   // the first host opened the device
        Closed,   // the last host closed it
        Output,   // an output report; data starts with the report ID, 0 for unnumbered
    };
    Kind kind = Kind::Nothing;
    std::vector<std::uint8_t> data;
};

class UhidDevice {
public:
    // Opens /dev/uhid, non-blocking. Throws std::runtime_error with a
    // one-line reason when it cannot (no module, no permission).
    UhidDevice();

    // Presents the device; the kernel's hidraw node appears shortly after.
    // Throws std::runtime_error when the kernel refuses it.
    void Create(const UhidIdentity& identity, std::span<const std::uint8_t> descriptor);
    // Removes it: hosts that hold its node see it go.
    void Destroy();

    // One input report as the device sends it (report ID first when the
    // device numbers its reports). False when the kernel refuses it.
    bool SendInput(std::span<const std::uint8_t> report);

    // The next event, Nothing when none is waiting.
    UhidEvent ReadEvent();

    int Fd() const { return fd_.get(); }

private:
    // Answers a feature-report request with an error: the scanner has none.
    void Refuse(std::uint32_t replyType, std::uint32_t requestId);
    bool Write(const void* event, std::size_t size);

    os::UniqueFd fd_;
};

}  // namespace scanwire::sim
