#include "descriptor/keyboard_report.h"

#include <algorithm>

namespace scanwire::descriptor {

namespace {

constexpr std::uint16_t LeftCtrlUsage = 0xE0;
constexpr std::uint16_t RightGuiUsage = 0xE7;

bool OnKeyboardPage(const UsageSpan& span) {
    return UsagePageOf(span.first) == KeyboardKeypadPage && UsagePageOf(span.last) == KeyboardKeypadPage;
}

bool IsKeyboardInput(const ReportField& field) {
    return field.kind == ReportKind::Input && !field.IsConstant() && field.application == KeyboardUsage &&
           !field.usages.empty() && OnKeyboardPage(field.usages.front());
}

// The bit of Left Ctrl in a variable field of one-bit modifiers that
// names all eight in a row.
std::optional<std::uint32_t> ModifierBit(const ReportField& field) {
    if (!field.IsVariable() || field.reportSize != 1) return std::nullopt;
    std::uint64_t index = 0;
    for (const UsageSpan& span : field.usages) {
        const auto first = static_cast<std::uint16_t>(span.first);
        const auto last = static_cast<std::uint16_t>(span.last);
        if (first <= LeftCtrlUsage && last >= RightGuiUsage && OnKeyboardPage(span)) {
            index += LeftCtrlUsage - first;
            if (index + 8 > field.reportCount) return std::nullopt;
            return static_cast<std::uint32_t>(field.bitOffset + index);
        }
        index += std::uint64_t{last} - first + 1;
    }
    return std::nullopt;
}

// The modifier bits of that report, when it has them.
std::optional<std::uint32_t> ModifierBitOf(const DescriptorFields& fields, std::uint8_t reportId) {
    for (const ReportField& modifiers : fields.fields) {
        if (modifiers.reportId != reportId || !IsKeyboardInput(modifiers)) continue;
        if (const auto bit = ModifierBit(modifiers)) return bit;
    }
    return std::nullopt;
}

void AddKey(std::uint32_t usage, KeyReport& decoded) {
    if (usage >= LeftCtrlUsage && usage <= RightGuiUsage) {
        decoded.modifiers |= static_cast<std::uint8_t>(1u << (usage - LeftCtrlUsage));
    } else {
        decoded.keys.push_back(usage <= 0xFF ? static_cast<std::uint8_t>(usage) : 0);
    }
}

std::uint32_t ReadValue(std::span<const std::uint8_t> payload, std::uint64_t bitOffset, std::uint32_t bits) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < bits; ++i) {
        const std::uint64_t bit = bitOffset + i;
        if ((payload[bit / 8] >> (bit % 8)) & 1) value |= std::uint32_t{1} << i;
    }
    return value;
}

}  // namespace

std::optional<KeyboardLayout> FindKeyboardLayout(const DescriptorFields& fields) {
    std::optional<KeyboardLayout> layout;
    for (const ReportField& keys : fields.fields) {
        if (!IsKeyboardInput(keys) || !keys.IsArray() || keys.reportCount == 0 || keys.reportSize == 0 ||
            keys.reportSize > 16) {
            continue;
        }
        layout = KeyboardLayout{.reportId = keys.reportId,
                                .modifierBit = ModifierBitOf(fields, keys.reportId),
                                .keysBit = keys.bitOffset,
                                .keyBits = keys.reportSize,
                                .keyCount = keys.reportCount,
                                .firstKeyUsage = static_cast<std::uint16_t>(keys.usages.front().first),
                                .bitmap = std::nullopt};
        break;
    }
    for (const ReportField& keys : fields.fields) {
        if (!IsKeyboardInput(keys) || !keys.IsVariable() || keys.reportSize != 1 || keys.reportCount == 0) continue;
        // Its first range of keys: a field of the modifiers alone is none.
        const UsageSpan& span = keys.usages.front();
        const auto first = static_cast<std::uint16_t>(span.first);
        const auto last = static_cast<std::uint16_t>(span.last);
        if (first >= LeftCtrlUsage || last < first) continue;
        if (!layout) layout = KeyboardLayout{};
        layout->bitmap = KeyBitmap{.reportId = keys.reportId,
                                   .modifierBit = ModifierBitOf(fields, keys.reportId),
                                   .firstBit = keys.bitOffset,
                                   .count = std::min<std::uint32_t>(keys.reportCount, last - first + 1u),
                                   .firstUsage = first};
        break;
    }
    return layout;
}

std::optional<KeyboardLayout> FindKeyboardLayout(std::span<const std::uint8_t> descriptor) {
    const std::optional<DescriptorFields> fields = ParseReportFields(descriptor);
    return fields ? FindKeyboardLayout(*fields) : std::nullopt;
}

std::optional<KeyReport> DecodeKeyReport(const KeyboardLayout& layout, std::span<const std::uint8_t> report) {
    if (report.empty()) return std::nullopt;
    const bool hasArray = layout.keyCount > 0 && report[0] == layout.reportId;
    const bool hasBitmap = layout.bitmap && report[0] == layout.bitmap->reportId;
    if (!hasArray && !hasBitmap) return std::nullopt;
    const std::span<const std::uint8_t> payload = report.subspan(1);
    const std::uint64_t payloadBits = std::uint64_t{payload.size()} * 8;
    if (hasArray && layout.keysBit + std::uint64_t{layout.keyBits} * layout.keyCount > payloadBits) return std::nullopt;
    if (hasBitmap && std::uint64_t{layout.bitmap->firstBit} + layout.bitmap->count > payloadBits) return std::nullopt;

    KeyReport decoded;
    const std::optional<std::uint32_t> modifierBit = hasArray ? layout.modifierBit : layout.bitmap->modifierBit;
    if (modifierBit && *modifierBit + 8u <= payloadBits) {
        decoded.modifiers = static_cast<std::uint8_t>(ReadValue(payload, *modifierBit, 8));
    }
    if (hasArray) {
        for (std::uint32_t i = 0; i < layout.keyCount; ++i) {
            const std::uint32_t value =
                ReadValue(payload, layout.keysBit + std::uint64_t{i} * layout.keyBits, layout.keyBits);
            AddKey(value == 0 && layout.firstKeyUsage != 0 ? 0 : layout.firstKeyUsage + value, decoded);
        }
    }
    if (hasBitmap) {
        const KeyBitmap& bitmap = *layout.bitmap;
        for (std::uint32_t i = 0; i < bitmap.count; ++i) {
            if (ReadValue(payload, std::uint64_t{bitmap.firstBit} + i, 1) != 0) AddKey(bitmap.firstUsage + i, decoded);
        }
    }
    return decoded;
}

}  // namespace scanwire::descriptor
