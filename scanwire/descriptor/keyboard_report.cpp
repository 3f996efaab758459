#include "descriptor/keyboard_report.h"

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
    for (const ReportField& keys : fields.fields) {
        if (!IsKeyboardInput(keys) || !keys.IsArray() || keys.reportCount == 0 || keys.reportSize == 0 ||
            keys.reportSize > 16) {
            continue;
        }
        KeyboardLayout layout{.reportId = keys.reportId,
                              .modifierBit = std::nullopt,
                              .keysBit = keys.bitOffset,
                              .keyBits = keys.reportSize,
                              .keyCount = keys.reportCount,
                              .firstKeyUsage = static_cast<std::uint16_t>(keys.usages.front().first)};
        for (const ReportField& modifiers : fields.fields) {
            if (modifiers.reportId != keys.reportId || !IsKeyboardInput(modifiers)) continue;
            if (const auto bit = ModifierBit(modifiers)) {
                layout.modifierBit = bit;
                break;
            }
        }
        return layout;
    }
    return std::nullopt;
}

std::optional<KeyboardLayout> FindKeyboardLayout(std::span<const std::uint8_t> descriptor) {
    const std::optional<DescriptorFields> fields = ParseReportFields(descriptor);
    return fields ? FindKeyboardLayout(*fields) : std::nullopt;
}

std::optional<KeyReport> DecodeKeyReport(const KeyboardLayout& layout, std::span<const std::uint8_t> report) {
    if (report.empty() || report[0] != layout.reportId) return std::nullopt;
    const std::span<const std::uint8_t> payload = report.subspan(1);
    const std::uint64_t payloadBits = std::uint64_t{payload.size()} * 8;
    if (layout.keysBit + std::uint64_t{layout.keyBits} * layout.keyCount > payloadBits) return std::nullopt;

    KeyReport decoded;
    if (layout.modifierBit && *layout.modifierBit + 8u <= payloadBits) {
        decoded.modifiers = static_cast<std::uint8_t>(ReadValue(payload, *layout.modifierBit, 8));
    }
    for (std::uint32_t i = 0; i < layout.keyCount; ++i) {
        const std::uint32_t value =
            ReadValue(payload, layout.keysBit + std::uint64_t{i} * layout.keyBits, layout.keyBits);
        const std::uint32_t usage = value == 0 && layout.firstKeyUsage != 0 ? 0 : layout.firstKeyUsage + value;
        if (usage >= LeftCtrlUsage && usage <= RightGuiUsage) {
            decoded.modifiers |= static_cast<std::uint8_t>(1u << (usage - LeftCtrlUsage));
        } else {
            decoded.keys.push_back(usage <= 0xFF ? static_cast<std::uint8_t>(usage) : 0);
        }
    }
    return decoded;
}

}  // namespace scanwire::descriptor
