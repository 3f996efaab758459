// What a virtual scanner is made of: the scanner it plays (settings), how it
// is presented (the socket link or the kernel's uhid), and the hooks tests
// and benchmarks reach into it with. One check judges them for every
// presentation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "keyboard_scanner.h"
#include "wire/serial_number_frames.h"

namespace scanwire::sim {

// IDs assigned to no company's product; the test bench uses them too.
inline constexpr unsigned DefaultVendorId = 0xF5CA;
inline constexpr unsigned DefaultProductId = 0x5C01;
inline constexpr wire::SerialNumber DefaultSerial{
    'S', 'W', '-', 'S', 'I', 'M', '-', '0', '0', '0', '0', '0', '0', '0', '0', '1'};

// What the scanner speaks to a host.
enum class ScannerProtocol {
    Scanwire,  // ours: scan-data and command reports, the serial-number exchange
    HidPos,    // a standard HID point-of-sale scanner (usage page 0x8C): scanned-data reports only
    Keyboard,  // a scanner in keyboard mode: a boot keyboard typing each code
};

// The scanner itself, whatever presents it.
struct ScannerSettings {
    ScannerProtocol protocol = ScannerProtocol::Scanwire;
    unsigned vendorId = DefaultVendorId;
    unsigned productId = DefaultProductId;
    wire::SerialNumber serial = DefaultSerial;
    // Declared report lengths, report ID included, of our protocol; a
    // point-of-sale scanner's are fixed (wire/pos_scanner.h).
    unsigned inputLength = 64;
    unsigned outputLength = 64;
    // Reports without report IDs. Only a scanner presented through uhid can
    // number none: the socket link always carries the ID byte.
    bool numberedReports = true;
    // The AIM identifier a point-of-sale scanner sends with each code, three
    // characters such as "]E0"; empty: none.
    std::string symbology;
    // A keyboard's typing: the pause between keystrokes, Enter after each
    // code, and how control characters go.
    std::chrono::milliseconds keyPause{0};
    bool enterAfterCode = true;
    ControlKeys controls = ControlKeys::AltKeypad;
};

enum class PresentedThrough {
    VirtualLink,  // the virtual link: a socket in the per-user directory, named pipes on Windows
    Uhid,         // /dev/uhid: a kernel HID device with a hidraw node
};

// Ways in for tests and benchmarks; no command line sets them.
struct TestHooks {
    // The scanner's name on the virtual link (link::ScannerName): its socket
    // file's name in the per-user directory, or on Windows the name its pipes
    // and marker carry. Empty: the regular name for the IDs, made unique per
    // process and instance. Tests set it to present unusual paths.
    std::string scannerName;
    // Called on the scanner's own thread with each input report just before
    // every attempt to send it to the host (again when a full socket made
    // the last attempt wait), free to change its bytes: measurements write
    // the time of sending into it. Empty: reports go out as queued.
    std::function<void(std::span<std::uint8_t> report)> beforeSend;
};

// The settings are its base, so a scanner's settings read flat:
// `options.vendorId`, not `options.settings.vendorId`.
struct VirtualScannerOptions : ScannerSettings {
    PresentedThrough through = PresentedThrough::VirtualLink;
    TestHooks hooks;
};

// The one check of a scanner's options, for every presentation: the reason
// they cannot make a scanner, in one line, or nullopt.
std::optional<std::string> CheckOptions(const VirtualScannerOptions& options);

// Receives every event line ("ready PATH", "opened", "closed", "out HEX",
// ...) on the scanner's own thread.
using EventSink = std::function<void(const std::string& line)>;

}  // namespace scanwire::sim
