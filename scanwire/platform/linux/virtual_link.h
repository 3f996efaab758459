// The link between a host and a virtual scanner: what both sides of the
// socket agree on. A virtual scanner behaves like a hidraw node: one packet
// is one whole report, report ID first.
//
//  - The scanner listens on an AF_UNIX SOCK_SEQPACKET socket in the owner's
//    private directory (VirtualScannerDirectory), named by SocketName so the
//    path text carries the IDs the way discovery matches them.
//  - On accepting a host it sends one hello packet: HelloMagic followed by
//    its HID report descriptor, with the host's end of a fresh
//    SOCK_SEQPACKET socket pair attached (SCM_RIGHTS): the output channel.
//  - After the hello, every packet on the connection is one input report.
//  - On the output channel the host sends one output report per packet; the
//    scanner answers each with an OutputAck of the bytes it took.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>

namespace scanwire::virtual_link {

inline constexpr std::array<std::uint8_t, 4> HelloMagic{'S', 'W', 'V', '1'};

// Longest report descriptor a hello may carry (the kernel's own limit).
inline constexpr std::size_t MaxDescriptorLength = 4096;

// Reports a scanner keeps for a host that is not reading: the host stack's
// queue of 512 input reports.
inline constexpr int QueuedReports = 512;

// Socket buffer that holds QueuedReports small packets, kernel overhead
// included.
inline constexpr int SocketBufferBytes = QueuedReports * 1024;

struct OutputAck {
    std::uint32_t bytesTaken;  // little-endian on the wire
};

// The fixed per-user directory, e.g. /tmp/scanwire-1000. Only its owner may
// use it: mode 0700, owned by the user, a real directory.
inline std::string VirtualScannerDirectory(uid_t uid) {
    return "/tmp/scanwire-" + std::to_string(uid);
}

// "vid_xxxx&pid_xxxx.<suffix>": lower-case four-digit IDs, as in a
// platform device path; the suffix keeps two scanners with the same IDs
// apart (the simulator uses its process ID).
inline std::string SocketName(unsigned vid, unsigned pid, const std::string& suffix) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x.", vid & 0xFFFFu, pid & 0xFFFFu);
    return ids + suffix;
}

}  // namespace scanwire::virtual_link
