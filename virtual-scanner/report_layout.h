// The bytes the scanner puts on the wire: how a scanned message is cut into
// input reports, and the report descriptor that announces their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace scanwire::sim {

inline constexpr std::uint8_t ScanDataReportId = 0x02;
inline constexpr std::uint8_t CommandReportId = 0xFD;

// Declared report lengths, report ID included.
inline constexpr unsigned MinReportLength = 2;
inline constexpr unsigned MaxReportLength = 1024;

// A scan-data report spends 8 bytes on framing: report ID, fragment length,
// three marker bytes in front of the data, two behind it, continuation flag.
inline constexpr unsigned ScanDataFraming = 8;
// Where a scan-data report's fragment begins: after the ID, the length and
// the three front markers.
inline constexpr std::size_t FragmentOffset = 5;
// Shorter input reports cannot carry a single data byte; they can still be
// declared, and fed with raw `report` packets.
inline constexpr unsigned MinScanDataLength = ScanDataFraming + 1;

// Data bytes per report. The fragment length is one byte, so reports longer
// than 263 bytes still carry 255 at most and keep the rest as filler.
constexpr std::size_t FragmentCapacity(unsigned inputLength) {
    const std::size_t room = inputLength - ScanDataFraming;
    return room < 255 ? room : 255;
}

// One report per FragmentCapacity bytes, each exactly inputLength bytes
// long, the continuation flag set on all but the last. An empty message
// still makes one report, with no data. inputLength must lie in
// MinScanDataLength..MaxReportLength.
std::vector<std::vector<std::uint8_t>> CutIntoReports(std::span<const std::uint8_t> message,
                                                      unsigned inputLength);

// Vendor-defined application collection with one input report (ID 2) and
// one output report (ID 0xFD) of the given lengths, report ID included.
// Both lengths must lie in MinReportLength..MaxReportLength. Unnumbered:
// the same reports without IDs, one byte shorter on the wire, as a host
// counts the ID byte it adds.
std::vector<std::uint8_t> BuildReportDescriptor(unsigned inputLength, unsigned outputLength,
                                                bool numbered = true);

}  // namespace scanwire::sim
