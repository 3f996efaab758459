#include "wire/pos_scanner.h"

#include <algorithm>
#include <span>

namespace scanwire::wire {

namespace {

constexpr std::size_t ByteCountOffset = 1;
constexpr std::size_t SymbologyOffset = 2;
constexpr std::size_t DataOffset = SymbologyOffset + PosSymbologyLength;
constexpr std::size_t ContinuedOffset = DataOffset + PosScanDataBytes;
static_assert(ContinuedOffset + 1 == PosScanReportLength);

}  // namespace

std::vector<std::uint8_t> BuildPosScannerDescriptor(bool numbered) {
    static constexpr std::uint8_t Head[] = {
        0x05, 0x8C,                    // Usage Page (Bar Code Scanner)
        0x09, 0x02,                    // Usage (Bar Code Scanner)
        0xA1, 0x01,                    // Collection (Application)
        0x09, 0x12,                    //   Usage (Scanned Data Report)
        0xA1, 0x02,                    //   Collection (Logical)
    };
    static constexpr std::uint8_t ReportId[] = {0x85, PosScannedDataReportId};
    static constexpr std::uint8_t ScannedData[] = {
        0x15, 0x00,                    //     Logical Minimum (0)
        0x26, 0xFF, 0x00,              //     Logical Maximum (255)
        0x75, 0x08, 0x95, 0x01,        //     8 bits × 1
        0x05, 0x01, 0x09, 0x3B,        //     Usage Page (Generic Desktop), Usage (Byte Count)
        0x81, 0x02,                    //     Input (Data, Var, Abs)
        0x05, 0x8C,                    //     Usage Page (Bar Code Scanner)
        0x09, 0xFB, 0x09, 0xFC, 0x09, 0xFD,  // Usage (Symbology Identifier 1..3)
        0x95, 0x03, 0x81, 0x02,        //     Input: 3 bytes
        0x09, 0xFE,                    //     Usage (Decoded Data)
        0x95, PosScanDataBytes,        //     Report Count (56)
        0x82, 0x02, 0x01,              //     Input (Data, Var, Abs, Buffered Bytes)
        0x09, 0xFF,                    //     Usage (Decode Data Continued)
        0x25, 0x01, 0x75, 0x01, 0x95, 0x01,  // Logical Maximum (1), 1 bit × 1
        0x81, 0x02,                    //     Input (Data, Var, Abs)
        0x95, 0x07, 0x81, 0x03,        //     Input (Constant): 7 bits of padding
        0xC0,                          //   End Collection
    };
    // Only numbered reports can stand beside it.
    static constexpr std::uint8_t OtherReports[] = {
        0x09, 0x15,                    //   Usage (Status Report)
        0xA1, 0x02,                    //   Collection (Logical)
        0x85, PosStatusReportId,       //     Report ID
        0x06, 0x00, 0xFF,              //     Usage Page (vendor-defined)
        0x09, 0x01,                    //     Usage (1)
        0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,  // Logical Maximum (255), 8 bits × 1
        0x81, 0x02,                    //     Input (Data, Var, Abs)
        0xC0,                          //   End Collection
        0x05, 0x8C,                    //   Usage Page (Bar Code Scanner)
        0x09, 0x14,                    //   Usage (Trigger Report)
        0xA1, 0x02,                    //   Collection (Logical)
        0x85, PosTriggerReportId,      //     Report ID
        0x06, 0x00, 0xFF,              //     Usage Page (vendor-defined)
        0x09, 0x02,                    //     Usage (2)
        0x91, 0x02,                    //     Output (Data, Var, Abs): 8 bits × 1
        0xC0,                          //   End Collection
    };
    static constexpr std::uint8_t End[] = {0xC0};  // End Collection
    std::vector<std::uint8_t> descriptor;
    descriptor.reserve(128);  // GCC 12 misreads inserts into a vector that grows as writing out of bounds
    const auto append = [&descriptor](std::span<const std::uint8_t> items) {
        descriptor.insert(descriptor.end(), items.begin(), items.end());
    };
    append(Head);
    if (numbered) append(ReportId);
    append(ScannedData);
    if (numbered) append(OtherReports);
    append(End);
    return descriptor;
}

std::vector<std::vector<std::uint8_t>> CutIntoPosScanReports(std::span<const std::uint8_t> code,
                                                             std::string_view symbology) {
    std::vector<std::vector<std::uint8_t>> reports;
    std::size_t offset = 0;
    do {
        const std::size_t count = std::min(code.size() - offset, PosScanDataBytes);
        std::vector<std::uint8_t> report(PosScanReportLength, 0);
        report[0] = PosScannedDataReportId;
        report[ByteCountOffset] = static_cast<std::uint8_t>(count);
        if (symbology.size() == PosSymbologyLength) {
            std::copy(symbology.begin(), symbology.end(), report.begin() + SymbologyOffset);
        }
        std::copy_n(code.begin() + static_cast<std::ptrdiff_t>(offset), count, report.begin() + DataOffset);
        offset += count;
        report[ContinuedOffset] = offset < code.size() ? 1 : 0;
        reports.push_back(std::move(report));
    } while (offset < code.size());
    return reports;
}

}  // namespace scanwire::wire
