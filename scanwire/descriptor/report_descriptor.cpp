// One walk over the descriptor's items serves both parses. It always keeps
// the state that places bits (sizes, counts, report IDs, Push and Pop);
// asked for fields, it also keeps what names them: usages and collections.
#include "descriptor/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace scanwire::descriptor {
namespace {

enum ItemType : std::uint8_t { MainItem = 0, GlobalItem = 1, LocalItem = 2, ReservedItem = 3 };

enum MainTag : std::uint8_t {
    InputTag = 0x8,
    OutputTag = 0x9,
    CollectionTag = 0xA,
    FeatureTag = 0xB,
    EndCollectionTag = 0xC,
};

enum GlobalTag : std::uint8_t {
    UsagePageTag = 0x0,
    ReportSizeTag = 0x7,
    ReportIdTag = 0x8,
    ReportCountTag = 0x9,
    PushTag = 0xA,
    PopTag = 0xB,
};

enum LocalTag : std::uint8_t { UsageTag = 0x0, UsageMinimumTag = 0x1, UsageMaximumTag = 0x2 };

// A short item's two size bits cannot say "3": the largest step is 4 bytes.
constexpr std::array<std::size_t, 4> ShortItemDataSizes{0, 1, 2, 4};

// A usage item of four bytes names its page itself; shorter ones take the
// Usage Page in force when the main item comes.
constexpr std::size_t ExtendedUsageSize = 4;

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

struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint16_t usagePage = 0;
    std::uint8_t reportId = 0;  // 0 until a Report ID item: the device's only report
};

using BitsPerReport = std::array<std::uint64_t, ReportIdCount>;

// A usage as the descriptor wrote it, its page not yet known unless extended.
struct WrittenUsage {
    std::uint32_t value = 0;
    bool extended = false;

    Usage Resolve(std::uint16_t usagePage) const {
        return extended ? value : MakeUsage(usagePage, static_cast<std::uint16_t>(value));
    }
};

struct WrittenSpan {
    WrittenUsage first;
    WrittenUsage last;
};

// Local items name the next main item only.
struct LocalState {
    std::vector<WrittenSpan> spans;
    std::optional<WrittenUsage> minimum;  // a range's first half, waiting for its other
    std::optional<WrittenUsage> maximum;

    void AddRangeEnd(std::optional<WrittenUsage>& own, std::optional<WrittenUsage>& other, WrittenUsage usage,
                     bool isMinimum) {
        if (!other) {
            own = usage;
            return;
        }
        spans.push_back(isMinimum ? WrittenSpan{usage, *other} : WrittenSpan{*other, usage});
        other.reset();
    }

    // A Minimum or Maximum without its other half names one usage.
    std::vector<UsageSpan> Resolve(std::uint16_t usagePage) {
        for (const std::optional<WrittenUsage>& lone : {minimum, maximum}) {
            if (lone) spans.push_back({*lone, *lone});
        }
        std::vector<UsageSpan> resolved;
        resolved.reserve(spans.size());
        for (const WrittenSpan& span : spans) {
            const UsageSpan usages{span.first.Resolve(usagePage), span.last.Resolve(usagePage)};
            // A range running backwards or across pages names nothing.
            if (usages.first <= usages.last && UsagePageOf(usages.first) == UsagePageOf(usages.last)) {
                resolved.push_back(usages);
            }
        }
        return resolved;
    }

    void Clear() {
        spans.clear();
        minimum.reset();
        maximum.reset();
    }
};

std::uint32_t ReadUnsignedLittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return value;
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
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes, MaxDeclaredReportBytes));
}

class DescriptorWalk {
public:
    // Fields are recorded into `record` when one is given; lengths alone
    // need neither usages nor collections, and so allocate nothing.
    explicit DescriptorWalk(DescriptorFields* record) : record_(record) {}

    // False when the descriptor is malformed.
    bool Run(std::span<const std::uint8_t> descriptor);

    ReportLengths Lengths() const {
        return ReportLengths{
            .input = LongestReportLength(bits_[static_cast<std::size_t>(ReportKind::Input)]),
            .output = LongestReportLength(bits_[static_cast<std::size_t>(ReportKind::Output)]),
            .usesReportIds = usesReportIds_,
        };
    }

private:
    void OnMain(std::uint8_t tag, std::uint32_t data);
    bool OnGlobal(std::uint8_t tag, std::uint32_t data);
    void OnLocal(std::uint8_t tag, std::uint32_t data, std::size_t dataSize);
    void AddField(ReportKind kind, std::uint32_t flags);
    void OpenCollection(std::uint32_t type);
    void CloseCollection();

    DescriptorFields* record_;
    std::array<BitsPerReport, 3> bits_{};  // by ReportKind, then report ID
    std::array<GlobalState, GlobalStackDepth> pushedStates_{};
    std::size_t pushedCount_ = 0;
    GlobalState global_;
    bool usesReportIds_ = false;
    LocalState local_;
    std::vector<std::size_t> openCollections_;
    std::vector<Usage> openApplications_;  // beside openCollections_: the innermost application's usage
};

bool DescriptorWalk::Run(std::span<const std::uint8_t> descriptor) {
    std::size_t offset = 0;
    while (offset < descriptor.size()) {
        const std::uint8_t prefix = descriptor[offset];
        const std::span<const std::uint8_t> afterPrefix = descriptor.subspan(offset + 1);

        if (prefix == LongItemPrefix) {
            // No long item affects report layout; it only has to fit.
            if (afterPrefix.size() < LongItemHeaderSize) {
                return false;
            }
            const std::size_t dataSize = afterPrefix[0];
            if (afterPrefix.size() - LongItemHeaderSize < dataSize) {
                return false;
            }
            offset += 1 + LongItemHeaderSize + dataSize;
            continue;
        }

        const std::size_t dataSize = ShortItemDataSizes[prefix & 0x3];
        if (afterPrefix.size() < dataSize) {
            return false;
        }
        const std::uint32_t data = ReadUnsignedLittleEndian(afterPrefix.first(dataSize));
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
        const std::uint8_t tag = prefix >> 4;
        offset += 1 + dataSize;

        switch (type) {
            case MainItem: OnMain(tag, data); break;
            case GlobalItem:
                if (!OnGlobal(tag, data)) return false;
                break;
            case LocalItem: OnLocal(tag, data, dataSize); break;
            case ReservedItem: break;  // names nothing
        }
    }
    return true;
}

void DescriptorWalk::OnMain(std::uint8_t tag, std::uint32_t data) {
    switch (tag) {
        case InputTag: AddField(ReportKind::Input, data); break;
        case OutputTag: AddField(ReportKind::Output, data); break;
        case FeatureTag: AddField(ReportKind::Feature, data); break;
        case CollectionTag: OpenCollection(data); break;
        case EndCollectionTag: CloseCollection(); break;
    }
    local_.Clear();
}

bool DescriptorWalk::OnGlobal(std::uint8_t tag, std::uint32_t data) {
    switch (tag) {
        case UsagePageTag: global_.usagePage = static_cast<std::uint16_t>(data); break;
        case ReportSizeTag: global_.reportSize = data; break;
        case ReportCountTag: global_.reportCount = data; break;
        case ReportIdTag:
            // 0 is how a host says "no report ID"; a device cannot
            // claim it, nor an ID that does not fit the ID byte.
            if (data == 0 || data >= ReportIdCount) {
                return false;
            }
            global_.reportId = static_cast<std::uint8_t>(data);
            usesReportIds_ = true;
            break;
        case PushTag:
            if (pushedCount_ == GlobalStackDepth) {
                return false;
            }
            pushedStates_[pushedCount_++] = global_;
            break;
        case PopTag:
            if (pushedCount_ == 0) {
                return false;
            }
            global_ = pushedStates_[--pushedCount_];
            break;
        default: break;
    }
    return true;
}

void DescriptorWalk::OnLocal(std::uint8_t tag, std::uint32_t data, std::size_t dataSize) {
    if (!record_) return;
    const WrittenUsage usage{data, dataSize == ExtendedUsageSize};
    switch (tag) {
        case UsageTag: local_.spans.push_back({usage, usage}); break;
        case UsageMinimumTag: local_.AddRangeEnd(local_.minimum, local_.maximum, usage, true); break;
        case UsageMaximumTag: local_.AddRangeEnd(local_.maximum, local_.minimum, usage, false); break;
        default: break;  // designators, strings and delimiters name no usage
    }
}

void DescriptorWalk::AddField(ReportKind kind, std::uint32_t flags) {
    std::uint64_t& bits = bits_[static_cast<std::size_t>(kind)][global_.reportId];
    const std::uint64_t offset = bits;
    const std::uint64_t itemBits = std::uint64_t{global_.reportSize} * global_.reportCount;
    bits = std::min(bits + itemBits, ReportBitsCap);
    if (!record_) return;
    record_->fields.push_back(ReportField{
        .kind = kind,
        .reportId = global_.reportId,
        .bitOffset = static_cast<std::uint32_t>(offset),  // at most ReportBitsCap
        .reportSize = global_.reportSize,
        .reportCount = global_.reportCount,
        .usagePage = global_.usagePage,
        .usages = local_.Resolve(global_.usagePage),
        .flags = flags,
        .application = openApplications_.empty() ? 0 : openApplications_.back(),
        .collection = openCollections_.empty() ? NoCollection : openCollections_.back(),
    });
}

void DescriptorWalk::OpenCollection(std::uint32_t type) {
    if (!record_) return;
    const std::vector<UsageSpan> usages = local_.Resolve(global_.usagePage);
    const Collection collection{
        .type = static_cast<std::uint8_t>(type),
        .usage = usages.empty() ? 0 : usages.front().first,
        .parent = openCollections_.empty() ? NoCollection : openCollections_.back(),
    };
    const Usage outerApplication = openApplications_.empty() ? 0 : openApplications_.back();
    openApplications_.push_back(collection.type == ApplicationCollection ? collection.usage : outerApplication);
    openCollections_.push_back(record_->collections.size());
    record_->collections.push_back(collection);
}

void DescriptorWalk::CloseCollection() {
    // An End Collection without its Collection is tolerated, as host stacks
    // tolerate it.
    if (!record_ || openCollections_.empty()) return;
    openCollections_.pop_back();
    openApplications_.pop_back();
}

}  // namespace

std::optional<ReportLengths> ParseReportLengths(std::span<const std::uint8_t> descriptor) {
    DescriptorWalk walk(nullptr);
    if (!walk.Run(descriptor)) {
        return std::nullopt;
    }
    return walk.Lengths();
}

std::optional<DescriptorFields> ParseReportFields(std::span<const std::uint8_t> descriptor) {
    DescriptorFields fields;
    DescriptorWalk walk(&fields);
    if (!walk.Run(descriptor)) {
        return std::nullopt;
    }
    fields.usesReportIds = walk.Lengths().usesReportIds;
    return fields;
}

std::uint16_t LongestReport(const DescriptorFields& fields, ReportKind kind) {
    std::uint64_t bits = 0;
    for (const ReportField& field : fields.fields) {
        if (field.kind == kind) bits = std::max(bits, field.EndBit());
    }
    return bits == 0 ? 0 : static_cast<std::uint16_t>(std::min<std::uint64_t>((bits + 7) / 8 + 1, 0xFFFF));
}

}  // namespace scanwire::descriptor
