// The standard point-of-sale scanner (HID usage page 0x8C) a virtual
// scanner plays, laid out as common scanners lay it out: an application
// collection Bar Code Scanner holding a Scanned Data Report (input report
// 2), a Status Report (input report 3) and a Trigger Report (output report
// 4). The scanned-data report:
//
//   0       report ID 2
//   1       byte count n
//   2..4    AIM symbology identifier, such as "]E0"; zeros when none
//   5..60   56 decoded-data bytes, n of them valid, then zero filler
//   61      bit 0: decode data continued (more of the same code follows)
//
// The library does not build these: it reads any such scanner from its
// descriptor (descriptor/pos_scan_report).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace scanwire::wire {

inline constexpr std::uint8_t PosScannedDataReportId = 2;
inline constexpr std::uint8_t PosStatusReportId = 3;
inline constexpr std::uint8_t PosTriggerReportId = 4;
inline constexpr std::size_t PosScanDataBytes = 56;
inline constexpr std::size_t PosScanReportLength = 62;
inline constexpr std::size_t PosSymbologyLength = 3;

// Unnumbered: the scanned-data report alone, without its ID, as a scanner
// whose descriptor declares no report IDs has it.
std::vector<std::uint8_t> BuildPosScannerDescriptor(bool numbered = true);

// A code as the scanner sends it: one scanned-data report per 56 bytes, the
// continued flag on all but the last; an empty code still makes one report,
// with no data. `symbology` is three characters, or empty for none. Each
// report starts with its ID, which a scanner that numbers none leaves out.
std::vector<std::vector<std::uint8_t>> CutIntoPosScanReports(std::span<const std::uint8_t> code,
                                                             std::string_view symbology);

}  // namespace scanwire::wire
