#include "link/protocol.h"

#include <algorithm>

#include "wire/device_ids.h"

namespace scanwire::link {

std::vector<std::uint8_t> EncodeHello(std::span<const std::uint8_t> descriptor) {
    // Sized once and filled: GCC 12 misreads an insert after the magic as
    // writing past it.
    std::vector<std::uint8_t> packet(HelloMagic.size() + descriptor.size());
    std::copy(descriptor.begin(), descriptor.end(),
              std::copy(HelloMagic.begin(), HelloMagic.end(), packet.begin()));
    return packet;
}

std::optional<std::span<const std::uint8_t>> DecodeHello(std::span<const std::uint8_t> packet) {
    if (packet.size() < HelloMagic.size() || packet.size() > MaxHelloLength) return std::nullopt;
    if (!std::equal(HelloMagic.begin(), HelloMagic.end(), packet.begin())) return std::nullopt;
    return packet.subspan(HelloMagic.size());
}

Ack EncodeAck(std::uint32_t bytesTaken) {
    return {static_cast<std::uint8_t>(bytesTaken), static_cast<std::uint8_t>(bytesTaken >> 8),
            static_cast<std::uint8_t>(bytesTaken >> 16), static_cast<std::uint8_t>(bytesTaken >> 24)};
}

std::optional<std::uint32_t> DecodeAck(std::span<const std::uint8_t> packet) {
    if (packet.size() != Ack{}.size()) return std::nullopt;
    return std::uint32_t{packet[0]} | std::uint32_t{packet[1]} << 8 | std::uint32_t{packet[2]} << 16 |
           std::uint32_t{packet[3]} << 24;
}

std::string ScannerName(unsigned vid, unsigned pid, const std::string& suffix) {
    return std::string(wire::FormatDeviceIds(vid, pid).data()) + "." + suffix;
}

std::optional<wire::DeviceIds> IdsInScannerName(std::string_view name) { return wire::IdsInPath(name); }

}  // namespace scanwire::link
