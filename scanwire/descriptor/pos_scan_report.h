// The scanned-data input report of a standard point-of-sale bar code scanner,
// found from the scanner's report descriptor and read with what was found.
//
// Such a scanner declares an application collection Bar Code Scanner (page
// 0x8C, usage 0x02) holding a Scanned Data Report (0x12) collection, whose
// input report carries the Decoded Data bytes (0xFE), often a Byte Count
// (Generic Desktop 0x3B) that says how many of them are valid, the three
// characters of an AIM symbology identifier (0xFB..0xFD, as in "]E0"), and
// a Decode Data Continued flag (0xFF) set while more of the code follows.
// A typical one:
//
//   0       report ID
//   1       byte count n
//   2..4    symbology identifier
//   5..60   56 decoded-data bytes, n of them valid
//   61      bit 0: decode data continued
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "descriptor/report_descriptor.h"

namespace scanwire::descriptor {

inline constexpr std::uint16_t GenericDesktopPage = 0x01;
inline constexpr std::uint16_t BarCodeScannerPage = 0x8C;
inline constexpr Usage ByteCountUsage = MakeUsage(GenericDesktopPage, 0x3B);
inline constexpr Usage BarCodeScannerUsage = MakeUsage(BarCodeScannerPage, 0x02);
inline constexpr Usage ScannedDataReportUsage = MakeUsage(BarCodeScannerPage, 0x12);
inline constexpr Usage SymbologyIdentifier1Usage = MakeUsage(BarCodeScannerPage, 0xFB);
inline constexpr Usage SymbologyIdentifier2Usage = MakeUsage(BarCodeScannerPage, 0xFC);
inline constexpr Usage SymbologyIdentifier3Usage = MakeUsage(BarCodeScannerPage, 0xFD);
inline constexpr Usage DecodedDataUsage = MakeUsage(BarCodeScannerPage, 0xFE);
inline constexpr Usage DecodeDataContinuedUsage = MakeUsage(BarCodeScannerPage, 0xFF);

// Bits of one value in the report, counted as ReportField::bitOffset is.
struct ReportBits {
    std::uint32_t bitOffset = 0;
    std::uint32_t bitCount = 0;  // 1 to 32
    bool operator==(const ReportBits&) const = default;
};

// Where the scanned-data report keeps each part. Every part lies inside the
// report as declared, which is at most 0xFFFF bytes.
struct PosScanLayout {
    std::uint8_t reportId = 0;       // 0 when the scanner numbers no reports
    std::uint16_t reportLength = 0;  // bytes, the report-ID byte included
    std::uint32_t dataOffset = 0;    // bytes after the report-ID byte
    std::uint32_t dataCapacity = 0;  // decoded-data bytes, at least 1
    std::optional<ReportBits> byteCount;
    std::optional<ReportBits> continued;
    // All three or none: a partial identifier is not one.
    std::optional<std::array<ReportBits, 3>> symbology;
    bool operator==(const PosScanLayout&) const = default;
};

// Empty when the descriptor declares no such scanner: no Bar Code Scanner
// application, no input report inside its Scanned Data Report collection
// with Decoded Data in 8-bit elements on a byte boundary, or a malformed
// descriptor. The first such report counts. Parts other than the data are
// taken from the same report when there as a value of 1 to 32 bits (the
// symbology's of 8), and left out otherwise.
std::optional<PosScanLayout> FindPosScanLayout(const DescriptorFields& fields);
std::optional<PosScanLayout> FindPosScanLayout(std::span<const std::uint8_t> descriptor);

struct PosScanFragment {
    std::span<const std::uint8_t> data;  // points into the report read
    bool continued = false;
    std::string symbology;  // three characters, or empty when the report names none
};

// One input report as read, its first byte the report ID (0 from a scanner
// that numbers none, as the host's stack gives it). Empty when the report is
// to be ignored: another report ID (the scanner's other reports, such as
// trigger or status), or too short to hold its byte count. The data are as
// many bytes as the byte count says, never more than the field holds or the
// report brings; without a byte count, the field's bytes less trailing zero
// filler. Parts the report is too short to hold read as absent.
std::optional<PosScanFragment> DecodePosScanReport(const PosScanLayout& layout, std::span<const std::uint8_t> report);

}  // namespace scanwire::descriptor
