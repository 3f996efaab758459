// The virtual link: how a host and a virtual scanner talk, whatever carries
// the packets. A virtual scanner behaves like a HID device node: one packet
// is one whole report, report ID first.
//
//  - On accepting a host the scanner sends one hello packet: HelloMagic
//    followed by its HID report descriptor, and hands the host its end of a
//    second, private connection: the output channel.
//  - After the hello, every packet from the scanner is one input report.
//  - On the output channel the host sends one output report per packet; the
//    scanner answers each with an ack of the bytes it took, in order.
//
// How scanners are named, found and trusted, and how the hello and the
// output channel travel, is each platform's part beside this one: linux/ (a
// socket file, the channel passed with the hello) and windows/ (a named pipe
// pair and a marker file).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/device_ids.h"

namespace scanwire::link {

inline constexpr std::array<std::uint8_t, 4> HelloMagic{'S', 'W', 'V', '1'};

// Longest report descriptor a hello may carry (the kernel's own limit).
inline constexpr std::size_t MaxDescriptorLength = 4096;
inline constexpr std::size_t MaxHelloLength = HelloMagic.size() + MaxDescriptorLength;

// A scanner sends its hello as soon as it has accepted a host; one that has
// said nothing this long after the open is not taken for a scanner.
inline constexpr std::chrono::milliseconds HelloLimit{500};

// Input reports kept for a host that is not reading: the host stack's queue
// of 512, which the library asks the system for at each open and a virtual
// scanner keeps as the stack would.
inline constexpr int QueuedReports = 512;

std::vector<std::uint8_t> EncodeHello(std::span<const std::uint8_t> descriptor);
// The descriptor a hello carries; empty when the packet is no hello.
std::optional<std::span<const std::uint8_t>> DecodeHello(std::span<const std::uint8_t> packet);

// An ack: the bytes taken, little-endian.
using Ack = std::array<std::uint8_t, 4>;
Ack EncodeAck(std::uint32_t bytesTaken);
// Empty when the packet is not exactly one ack.
std::optional<std::uint32_t> DecodeAck(std::span<const std::uint8_t> packet);

// "vid_xxxx&pid_xxxx.<suffix>": the IDs as a device path carries them, so
// discovery matches a virtual scanner as it matches a real one; the suffix
// keeps two scanners with the same IDs apart (the simulator uses its
// process ID).
std::string ScannerName(unsigned vid, unsigned pid, const std::string& suffix);

// The IDs a scanner's name carries (and the paths made of it: its socket,
// its pipes); empty for a name not made by ScannerName.
std::optional<wire::DeviceIds> IdsInScannerName(std::string_view name);

}  // namespace scanwire::link
