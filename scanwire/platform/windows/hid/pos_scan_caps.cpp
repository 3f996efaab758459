/*
 * Finds where a bar code scanner's fields lie in its input report. The HID parser tells a field's
 * size but not its position, so `ProbeBits` has the parser write the field once as zeros and once
 * as ones into two equal reports and looks at which bits differ. `FindPosScanLayout` picks the
 * decoded-data field this way, then probes the byte count, the continuation flag and the symbology
 * identifier in the same report. Those three may stay empty; without usable data bytes there is no
 * layout at all.
 */
#include "platform/windows/hid/pos_scan_caps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace scanwire::platform::windows_os {

namespace {

using descriptor::ReportBits;

constexpr USAGE BarCodeScannerPage = descriptor::BarCodeScannerPage;
constexpr USAGE GenericDesktopPage = descriptor::GenericDesktopPage;
// A full usage has its page in the upper 16 bits and its ID in the lower; 0x00010030 becomes
// 0x0030. The parser's calls take the two apart.
constexpr USAGE IdOf(descriptor::Usage usage) { return static_cast<USAGE>(usage & 0xFFFF); }

// Writes one part into `report`; false when the parser refuses.
using WritePart = std::function<bool(std::vector<char>& report, bool ones)>;

// The bits a part occupies in the report after its ID byte: those that
// differ between the part written as zeros and as ones. Empty unless they
// are one unbroken run.
std::optional<ReportBits> ProbeBits(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, UCHAR reportId,
                                    const WritePart& write) {
    // At least two bytes are needed: the report ID and one byte of data.
    std::vector<char> zeros(caps.InputReportByteLength), ones;
    if (zeros.size() < 2 || ::HidP_InitializeReportForID(HidP_Input, reportId, preparsed, zeros.data(),
                                                         static_cast<ULONG>(zeros.size())) != HIDP_STATUS_SUCCESS) {
        return std::nullopt;
    }
    // Both copies start from the same initialised report, so whatever the parser put into other
    // fields cancels out in the comparison.
    ones = zeros;
    if (!write(zeros, false) || !write(ones, true)) return std::nullopt;
    std::optional<std::uint32_t> first;
    std::uint32_t last = 0;
    for (std::size_t byte = 1; byte < zeros.size(); ++byte) {
        const auto changed = static_cast<std::uint8_t>(zeros[byte] ^ ones[byte]);
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            if (!(changed & (1u << bit))) continue;
            // Counted from the byte after the report ID, lowest bit first: bit 0 of report byte 3
            // is (3 - 1) * 8 + 0 = 16.
            const auto at = static_cast<std::uint32_t>((byte - 1) * 8 + bit);
            // A gap means the part is scattered, which one offset and count cannot describe.
            if (first && at != last + 1) return std::nullopt;
            if (!first) first = at;
            last = at;
        }
    }
    if (!first) return std::nullopt;
    // Both ends belong to the run: first 16 and last 23 give offset 16 and 8 bits.
    return ReportBits{*first, last - *first + 1};
}

// A value of the report, up to 32 bits, written whole.
std::optional<ReportBits> ProbeValue(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, UCHAR reportId, USAGE page,
                                     USAGE usage) {
    std::array<HIDP_VALUE_CAPS, 4> found{};
    // Goes in as the room in `found` and comes back as the number of entries filled.
    USHORT count = static_cast<USHORT>(found.size());
    if (::HidP_GetSpecificValueCaps(HidP_Input, page, 0, usage, found.data(), &count, preparsed) !=
        HIDP_STATUS_SUCCESS) {
        return std::nullopt;
    }
    for (USHORT i = 0; i < count; ++i) {
        const HIDP_VALUE_CAPS& value = found[i];
        // The same usage may also occur in other reports, and a field with several elements is not
        // a single value.
        if (value.ReportID != reportId || value.ReportCount != 1 || value.BitSize == 0 || value.BitSize > 32) continue;
        // The first entry that fits decides, even when its probe comes back empty.
        return ProbeBits(preparsed, caps, reportId, [&](std::vector<char>& report, bool ones) {
            // Every bit of the value set, and none beyond it.
            const ULONG written = !ones ? 0 : value.BitSize == 32 ? 0xFFFFFFFFu : (1ul << value.BitSize) - 1;
            return ::HidP_SetUsageValue(HidP_Input, page, value.LinkCollection, usage, written, preparsed,
                                        report.data(), static_cast<ULONG>(report.size())) == HIDP_STATUS_SUCCESS;
        });
    }
    return std::nullopt;
}

// A one-bit flag: the parser counts a 0..1 field of one bit as a button.
std::optional<ReportBits> ProbeFlag(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, UCHAR reportId,
                                    USAGE usage) {
    // A flag declared as an ordinary value is found here; only otherwise are the buttons searched.
    if (auto value = ProbeValue(preparsed, caps, reportId, BarCodeScannerPage, usage)) return value;
    std::array<HIDP_BUTTON_CAPS, 4> found{};
    USHORT count = static_cast<USHORT>(found.size());
    if (::HidP_GetSpecificButtonCaps(HidP_Input, BarCodeScannerPage, 0, usage, found.data(), &count, preparsed) !=
        HIDP_STATUS_SUCCESS) {
        return std::nullopt;
    }
    for (USHORT i = 0; i < count; ++i) {
        if (found[i].ReportID != reportId) continue;
        const USHORT link = found[i].LinkCollection;
        // Only the second copy has the button pressed, so the differing bits are the button's own.
        return ProbeBits(preparsed, caps, reportId, [&](std::vector<char>& report, bool ones) {
            if (!ones) return true;  // a blank report has every button up
            USAGE pressed = usage;
            ULONG length = 1;
            return ::HidP_SetUsages(HidP_Input, BarCodeScannerPage, link, &pressed, &length, preparsed, report.data(),
                                    static_cast<ULONG>(report.size())) == HIDP_STATUS_SUCCESS;
        });
    }
    return std::nullopt;
}

// All three characters or none: a missing one, or one that is not 8 bits wide, drops the whole
// identifier.
std::optional<std::array<ReportBits, 3>> ProbeSymbology(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps,
                                                        UCHAR reportId) {
    constexpr std::array<descriptor::Usage, 3> usages{descriptor::SymbologyIdentifier1Usage,
                                                      descriptor::SymbologyIdentifier2Usage,
                                                      descriptor::SymbologyIdentifier3Usage};
    std::array<ReportBits, 3> identifier;
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const auto bits = ProbeValue(preparsed, caps, reportId, BarCodeScannerPage, IdOf(usages[i]));
        if (!bits || bits->bitCount != 8) return std::nullopt;
        identifier[i] = *bits;
    }
    return identifier;
}

}  // namespace

std::optional<PosScanLayout> FindPosScanLayout(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps) {
    // The usage of the top-level collection is checked first, so other HID devices are turned away
    // before anything is probed.
    if (caps.UsagePage != BarCodeScannerPage || caps.Usage != IdOf(descriptor::BarCodeScannerUsage)) {
        return std::nullopt;
    }
    std::array<HIDP_VALUE_CAPS, 4> found{};
    USHORT count = static_cast<USHORT>(found.size());
    const USAGE dataUsage = IdOf(descriptor::DecodedDataUsage);
    if (::HidP_GetSpecificValueCaps(HidP_Input, BarCodeScannerPage, 0, dataUsage, found.data(), &count, preparsed) !=
        HIDP_STATUS_SUCCESS) {
        return std::nullopt;
    }
    for (USHORT i = 0; i < count; ++i) {
        const HIDP_VALUE_CAPS& data = found[i];
        // The decoded-data usage counts only directly inside a scanned-data collection; elsewhere
        // it may belong to a different report.
        const bool inScannedData =
            data.LinkUsagePage == BarCodeScannerPage && data.LinkUsage == IdOf(descriptor::ScannedDataReportUsage);
        if (!inScannedData || data.BitSize != 8 || data.ReportCount == 0) continue;
        const UCHAR reportId = data.ReportID;
        const auto bits = ProbeBits(preparsed, caps, reportId, [&](std::vector<char>& report, bool ones) {
            std::vector<char> bytes(data.ReportCount, ones ? '\xFF' : '\0');
            const ULONG length = static_cast<ULONG>(report.size());
            // HidP_SetUsageValueArray refuses a field with a single element, so one byte of data
            // is written as a plain value.
            if (data.ReportCount == 1) {
                return ::HidP_SetUsageValue(HidP_Input, BarCodeScannerPage, data.LinkCollection, dataUsage,
                                            ones ? 0xFF : 0, preparsed, report.data(), length) == HIDP_STATUS_SUCCESS;
            }
            return ::HidP_SetUsageValueArray(HidP_Input, BarCodeScannerPage, data.LinkCollection, dataUsage,
                                             bytes.data(), static_cast<USHORT>(bytes.size()), preparsed, report.data(),
                                             length) == HIDP_STATUS_SUCCESS;
        });
        // The data must start on a byte boundary and fill exactly its declared bytes: 56 elements
        // must show as 448 bits. A field that fails this ends the search, and later entries are
        // not tried.
        if (!bits || bits->bitOffset % 8 != 0 || bits->bitCount != 8u * data.ReportCount) return std::nullopt;
        // `reportLength` includes the report ID byte, but `dataOffset` does not: a bit offset of
        // 24 gives 3, which is byte 4 of the report as read.
        return PosScanLayout{
            .reportId = reportId,
            .reportLength = caps.InputReportByteLength,
            .dataOffset = bits->bitOffset / 8,
            .dataCapacity = data.ReportCount,
            .byteCount = ProbeValue(preparsed, caps, reportId, GenericDesktopPage, IdOf(descriptor::ByteCountUsage)),
            .continued = ProbeFlag(preparsed, caps, reportId, IdOf(descriptor::DecodeDataContinuedUsage)),
            .symbology = ProbeSymbology(preparsed, caps, reportId),
        };
    }
    return std::nullopt;
}

}  // namespace scanwire::platform::windows_os
