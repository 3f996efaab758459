// One pass over the descriptor's items, keeping only the state that sizes
// reports. Usages, logical ranges, units and collections describe what the
// bits mean, not how many there are, so they are read past and forgotten.
#include "descriptor/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace scanwire::descriptor {
namespace {

enum ItemType : std::uint8_t { MainItem = 0, GlobalItem = 1, LocalItem = 2, ReservedItem = 3 };

enum MainTag : std::uint8_t { InputTag = 0x8, OutputTag = 0x9, FeatureTag = 0xB };

enum GlobalTag : std::uint8_t {
    ReportSizeTag = 0x7,
    ReportIdTag = 0x8,
    ReportCountTag = 0x9,
    PushTag = 0xA,
    PopTag = 0xB,
};

// A short item's two size bits cannot say "3": the largest step is 4 bytes.
constexpr std::array<std::size_t, 4> ShortItemDataSizes{0, 1, 2, 4};

// A long item is this prefix, a data-size byte, a tag byte, then the data.
constexpr std::uint8_t LongItemPrefix = 0xFE;
constexpr std::size_t LongItemHeaderSize = 2;

// Real descriptors push once or twice at most; a fixed stack keeps the parser
// free of allocation, and a descriptor that nests deeper is not trusted.
constexpr std::size_t GlobalStackDepth = 8;

// A report ID travels in one byte, so this table covers every report.
constexpr std::size_t ReportIdCount = 256;

// Beyond this many bits a report is longer than 0xFFFF bytes anyway. Capping
// each running sum here keeps sum + (32-bit size × 32-bit count) inside 64 bits.
constexpr std::uint64_t ReportBitsCap = std::uint64_t{0x10000} * 8;

constexpr std::uint16_t MaxReportLength = 0xFFFF;

struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;  // 0 until a Report ID item: the device's only report
};

using BitsPerReport = std::array<std::uint64_t, ReportIdCount>;

std::uint32_t ReadUnsignedLittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return value;
}

void AddMainItemBits(BitsPerReport& bitsPerReport, const GlobalState& global) {
    std::uint64_t& bits = bitsPerReport[global.reportId];
    const std::uint64_t itemBits = std::uint64_t{global.reportSize} * global.reportCount;
    bits = std::min(bits + itemBits, ReportBitsCap);
}

std::uint16_t LongestReportLength(const BitsPerReport& bitsPerReport) {
    // Every report of one kind carries the same ID byte, so the one with the
    // most bits is the longest.
    const std::uint64_t bits = *std::max_element(bitsPerReport.begin(), bitsPerReport.end());
    if (bits == 0) {
        return 0;
    }
    // The host puts the report ID in front of every report, and a zero in that
    // place when the device numbers none, so the byte is always counted.
    const std::uint64_t bytes = (bits + 7) / 8 + 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, MaxReportLength));
}

}  // namespace

std::optional<ReportLengths> ParseReportLengths(std::span<const std::uint8_t> descriptor) {
    BitsPerReport inputBits{};
    BitsPerReport outputBits{};
    std::array<GlobalState, GlobalStackDepth> pushedStates{};
    std::size_t pushedCount = 0;
    GlobalState global;
    bool usesReportIds = false;

    std::size_t offset = 0;
    while (offset < descriptor.size()) {
        const std::uint8_t prefix = descriptor[offset];
        const std::span<const std::uint8_t> afterPrefix = descriptor.subspan(offset + 1);

        if (prefix == LongItemPrefix) {
            // No long item affects report layout; it only has to fit.
            if (afterPrefix.size() < LongItemHeaderSize) {
                return std::nullopt;
            }
            const std::size_t dataSize = afterPrefix[0];
            if (afterPrefix.size() - LongItemHeaderSize < dataSize) {
                return std::nullopt;
            }
            offset += 1 + LongItemHeaderSize + dataSize;
            continue;
        }

        const std::size_t dataSize = ShortItemDataSizes[prefix & 0x3];
        if (afterPrefix.size() < dataSize) {
            return std::nullopt;
        }
        const std::uint32_t data = ReadUnsignedLittleEndian(afterPrefix.first(dataSize));
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
        const std::uint8_t tag = prefix >> 4;
        offset += 1 + dataSize;

        if (type == MainItem) {
            // Collection and End Collection are ignored, so an End Collection
            // without its Collection is tolerated as host stacks tolerate it.
            // Feature reports are recognised only so they are not counted.
            switch (tag) {
                case InputTag: AddMainItemBits(inputBits, global); break;
                case OutputTag: AddMainItemBits(outputBits, global); break;
                case FeatureTag: break;
            }
        } else if (type == GlobalItem) {
            switch (tag) {
                case ReportSizeTag: global.reportSize = data; break;
                case ReportCountTag: global.reportCount = data; break;
                case ReportIdTag:
                    // 0 is how a host says "no report ID"; a device cannot
                    // claim it, nor an ID that does not fit the ID byte.
                    if (data == 0 || data >= ReportIdCount) {
                        return std::nullopt;
                    }
                    global.reportId = static_cast<std::uint8_t>(data);
                    usesReportIds = true;
                    break;
                case PushTag:
                    if (pushedCount == GlobalStackDepth) {
                        return std::nullopt;
                    }
                    pushedStates[pushedCount++] = global;
                    break;
                case PopTag:
                    if (pushedCount == 0) {
                        return std::nullopt;
                    }
                    global = pushedStates[--pushedCount];
                    break;
                default: break;
            }
        }
        // Local items and reserved item types name usages or nothing at all.
    }

    return ReportLengths{
        .input = LongestReportLength(inputBits),
        .output = LongestReportLength(outputBits),
        .usesReportIds = usesReportIds,
    };
}

}  // namespace scanwire::descriptor
