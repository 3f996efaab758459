// Finding the parts by their usages, then reading them by bit position, so
// that any layout a scanner declares reads the same way.
#include "descriptor/pos_scan_report.h"

#include <algorithm>
#include <cstddef>

namespace scanwire::descriptor {
namespace {

constexpr std::uint32_t MaxValueBits = 32;
constexpr std::uint32_t ByteBits = 8;
// The element of `field` that carries `usage`: a variable item's i-th usage
// names its i-th element, the last usage every element after.
std::optional<std::uint32_t> ElementWithUsage(const ReportField& field, Usage usage) {
    if (!field.IsVariable() || field.IsConstant()) return std::nullopt;
    std::uint64_t index = 0;
    for (const UsageSpan& span : field.usages) {
        if (usage >= span.first && usage <= span.last) {
            index += usage - span.first;
            return index < field.reportCount ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(index))
                                             : std::nullopt;
        }
        index += std::uint64_t{span.last - span.first} + 1;
    }
    return std::nullopt;
}

bool IsLastUsage(const ReportField& field, Usage usage) {
    return !field.usages.empty() && field.usages.back().last == usage;
}

bool InReport(const ReportField& field, std::uint8_t reportId) {
    return field.kind == ReportKind::Input && field.reportId == reportId;
}

// A single value of the report: the first element that carries `usage`.
std::optional<ReportBits> FindValue(const DescriptorFields& fields, std::uint8_t reportId, Usage usage,
                                    std::uint32_t minBits, std::uint32_t maxBits) {
    for (const ReportField& field : fields.fields) {
        if (!InReport(field, reportId) || field.reportSize < minBits || field.reportSize > maxBits) continue;
        if (const std::optional<std::uint32_t> element = ElementWithUsage(field, usage)) {
            // Inside a report of at most ReportBitsCap bits, as the report's length was checked first.
            const std::uint64_t offset = field.bitOffset + std::uint64_t{*element} * field.reportSize;
            return ReportBits{static_cast<std::uint32_t>(offset), field.reportSize};
        }
    }
    return std::nullopt;
}

bool InsideCollection(const DescriptorFields& fields, const ReportField& field, Usage usage) {
    // Each collection's parent opened before it, so the walk up ends.
    for (std::size_t at = field.collection; at < fields.collections.size(); at = fields.collections[at].parent) {
        if (fields.collections[at].usage == usage) return true;
    }
    return false;
}

// Where the decoded bytes start in a field that holds them: from the element
// named Decoded Data to the field's end, in whole bytes.
std::optional<std::uint32_t> DecodedDataElement(const ReportField& field) {
    if (field.kind != ReportKind::Input || field.IsConstant() || field.reportSize != ByteBits) return std::nullopt;
    if (field.IsArray()) {
        // Bytes declared as an array still read as bytes when nothing else is named.
        const bool onlyData = field.usages.size() == 1 && field.usages.front().first == DecodedDataUsage &&
                              field.usages.front().last == DecodedDataUsage && field.reportCount > 0;
        return onlyData ? std::optional<std::uint32_t>(0) : std::nullopt;
    }
    if (!IsLastUsage(field, DecodedDataUsage)) return std::nullopt;
    return ElementWithUsage(field, DecodedDataUsage);
}

std::optional<std::array<ReportBits, 3>> FindSymbology(const DescriptorFields& fields, std::uint8_t reportId) {
    constexpr std::array<Usage, 3> usages{SymbologyIdentifier1Usage, SymbologyIdentifier2Usage,
                                          SymbologyIdentifier3Usage};
    std::array<ReportBits, 3> identifier;
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const std::optional<ReportBits> bits = FindValue(fields, reportId, usages[i], ByteBits, ByteBits);
        if (!bits) return std::nullopt;
        identifier[i] = *bits;
    }
    return identifier;
}

std::optional<std::uint64_t> ReportBitsOf(const DescriptorFields& fields, std::uint8_t reportId) {
    std::uint64_t bits = 0;
    for (const ReportField& field : fields.fields) {
        if (InReport(field, reportId)) {
            bits = std::max(bits, field.EndBit());
        }
    }
    const std::uint64_t length = (bits + 7) / 8 + 1;
    return length <= MaxDeclaredReportBytes ? std::optional<std::uint64_t>(bits) : std::nullopt;
}

std::optional<std::uint32_t> ReadBits(std::span<const std::uint8_t> payload, const ReportBits& bits) {
    if (std::uint64_t{bits.bitOffset} + bits.bitCount > std::uint64_t{payload.size()} * ByteBits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < bits.bitCount && i < MaxValueBits; ++i) {
        const std::size_t bit = std::size_t{bits.bitOffset} + i;
        if ((payload[bit / ByteBits] >> (bit % ByteBits)) & 1) value |= std::uint32_t{1} << i;
    }
    return value;
}

std::string ReadSymbology(const PosScanLayout& layout, std::span<const std::uint8_t> payload) {
    if (!layout.symbology) return {};
    std::string identifier;
    for (const ReportBits& bits : *layout.symbology) {
        const std::optional<std::uint32_t> character = ReadBits(payload, bits);
        if (!character) return {};
        identifier.push_back(static_cast<char>(*character));
    }
    // A scanner that sends no identifier leaves its bytes zero.
    const bool none = std::all_of(identifier.begin(), identifier.end(), [](char c) { return c == '\0'; });
    return none ? std::string{} : identifier;
}

}  // namespace

std::optional<PosScanLayout> FindPosScanLayout(const DescriptorFields& fields) {
    for (const ReportField& field : fields.fields) {
        if (field.application != BarCodeScannerUsage || !InsideCollection(fields, field, ScannedDataReportUsage)) {
            continue;
        }
        const std::optional<std::uint32_t> element = DecodedDataElement(field);
        if (!element) continue;
        const std::optional<std::uint64_t> reportBits = ReportBitsOf(fields, field.reportId);
        const std::uint64_t dataBit = field.bitOffset + std::uint64_t{*element} * ByteBits;
        if (!reportBits || dataBit % ByteBits != 0) return std::nullopt;

        PosScanLayout layout{
            .reportId = field.reportId,
            .reportLength = static_cast<std::uint16_t>((*reportBits + 7) / 8 + 1),
            .dataOffset = static_cast<std::uint32_t>(dataBit / ByteBits),
            .dataCapacity = field.reportCount - *element,
            .byteCount = FindValue(fields, field.reportId, ByteCountUsage, 1, MaxValueBits),
            .continued = FindValue(fields, field.reportId, DecodeDataContinuedUsage, 1, MaxValueBits),
            .symbology = FindSymbology(fields, field.reportId),
        };
        return layout;
    }
    return std::nullopt;
}

std::optional<PosScanLayout> FindPosScanLayout(std::span<const std::uint8_t> descriptor) {
    const std::optional<DescriptorFields> fields = ParseReportFields(descriptor);
    return fields ? FindPosScanLayout(*fields) : std::nullopt;
}

std::optional<PosScanFragment> DecodePosScanReport(const PosScanLayout& layout, std::span<const std::uint8_t> report) {
    if (report.empty() || report[0] != layout.reportId) return std::nullopt;
    const std::span<const std::uint8_t> payload = report.subspan(1);

    const std::size_t present = payload.size() > layout.dataOffset ? payload.size() - layout.dataOffset : 0;
    const std::size_t room = std::min<std::size_t>(layout.dataCapacity, present);
    std::size_t valid = room;
    if (layout.byteCount) {
        const std::optional<std::uint32_t> byteCount = ReadBits(payload, *layout.byteCount);
        if (!byteCount) return std::nullopt;
        valid = std::min<std::size_t>(*byteCount, room);
    } else {
        // Without a count, the scanner fills what the code leaves over with zeros.
        while (valid > 0 && payload[layout.dataOffset + valid - 1] == 0) --valid;
    }
    const std::span<const std::uint8_t> data =
        valid == 0 ? std::span<const std::uint8_t>{} : payload.subspan(layout.dataOffset, valid);

    const bool continued = layout.continued && ReadBits(payload, *layout.continued).value_or(0) != 0;
    return PosScanFragment{.data = data, .continued = continued, .symbology = ReadSymbology(layout, payload)};
}

}  // namespace scanwire::descriptor
