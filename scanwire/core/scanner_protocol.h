// What a scanner speaks, as a value the open scanner's parts are built
// with: what one of its input reports decodes into, whether it takes
// commands and answers the serial-number request, and what the calls that
// need those say when it does not. A kind of scanner is added here, and in
// discovery, which tells which kind an opened interface is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace scanwire {

// One fragment of a message, as a report carried it.
struct DecodedFragment {
    std::span<const std::uint8_t> data;  // points into the report read
    bool moreFollow = false;
    std::string symbology;  // three characters, or empty when the scanner names none
};

class ScannerProtocol {
public:
    // This kit's scanners: scan-data reports in, command reports out, and the
    // serial-number exchange.
    static ScannerProtocol Kit();
    // A standard point-of-sale scanner: its scanned-data reports read as its
    // descriptor lays them out; no commands of ours.
    static ScannerProtocol PosScan(const platform::PosScanLayout& layout);
    // What an opened interface speaks: a point-of-sale scanner's when its
    // descriptor lays out a scanned-data report, this kit's otherwise.
    static ScannerProtocol Of(platform::Device& device);

    // Empty for a report that carries no fragment: a malformed one, or a
    // point-of-sale scanner's other reports (trigger, status).
    std::optional<DecodedFragment> Decode(std::span<const std::uint8_t> report) const;

    // Whether the scanner takes our command reports and answers the
    // serial-number request; the log line of a call that needs them when it
    // does not.
    bool TakesCommands() const { return !posScan_; }
    bool HasSerialNumberExchange() const { return !posScan_; }
    std::string_view NoCommandsLine() const;
    std::string_view NoSerialNumberLine() const;

    // The open's log line about the protocol, when it has one to say.
    void LogOpened() const;
    // What the open's refusal of too long reports says of the kind first:
    // empty, or a few words ending in a space.
    std::string_view RefusalPrefix() const;

    bool operator==(const ScannerProtocol&) const = default;

private:
    explicit ScannerProtocol(std::optional<platform::PosScanLayout> posScan) : posScan_(posScan) {}
    std::optional<platform::PosScanLayout> posScan_;
};

}  // namespace scanwire
