#include "keystrokes/boot_report_synthesis.h"

#include <algorithm>

namespace scanwire::keystrokes {

namespace {

constexpr std::uint8_t FirstModifier = 0xE0;  // left Ctrl; right GUI is 0xE7
constexpr std::uint8_t LastModifier = 0xE7;
constexpr std::uint8_t ErrorRollOver = 0x01;
constexpr std::size_t KeySlots = 6;
constexpr std::size_t FirstKeyByte = 3;

}  // namespace

std::optional<BootReport> BootReportSynthesis::Apply(std::uint8_t usage, bool down) {
    if (usage == 0) return std::nullopt;
    if (usage >= FirstModifier && usage <= LastModifier) {
        const auto bit = static_cast<std::uint8_t>(1u << (usage - FirstModifier));
        const auto now = static_cast<std::uint8_t>(down ? modifiers_ | bit : modifiers_ & ~bit);
        if (now == modifiers_) return std::nullopt;
        modifiers_ = now;
        return Report();
    }
    const auto at = std::find(held_.begin(), held_.end(), usage);
    if (down == (at != held_.end())) return std::nullopt;
    if (down) {
        held_.push_back(usage);
    } else {
        held_.erase(at);
    }
    return Report();
}

BootReport BootReportSynthesis::Report() const {
    BootReport report{};
    report[1] = modifiers_;
    if (held_.size() > KeySlots) {
        std::fill_n(report.begin() + FirstKeyByte, KeySlots, ErrorRollOver);
    } else {
        std::copy(held_.begin(), held_.end(), report.begin() + FirstKeyByte);
    }
    return report;
}

}  // namespace scanwire::keystrokes
