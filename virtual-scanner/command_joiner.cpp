#include "command_joiner.h"

#include <algorithm>
#include <utility>

#include "report_layout.h"

namespace scanwire::sim {

namespace {

constexpr std::uint8_t PayloadMarker = 0xFF;
// Report ID, payload count and marker in front, continuation mark behind.
constexpr std::size_t CommandFraming = 4;

// At least CommandFraming + 1 bytes.
bool IsWellFormed(std::span<const std::uint8_t> report) {
    const std::size_t count = report[1];
    return report[0] == CommandReportId && report[2] == PayloadMarker && count >= 1 &&
           count <= report.size() - CommandFraming && report.back() <= 1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> CommandJoiner::Take(std::span<const std::uint8_t> report) {
    const std::size_t judged = std::min<std::size_t>(report.size(), outputLength_);
    if (judged <= CommandFraming || !IsWellFormed(report.first(judged))) {
        Discard();
        return std::nullopt;
    }
    const std::size_t count = report[1];
    const bool more = report[judged - 1] == 1;
    if (overlong_) {
        overlong_ = more;
        return std::nullopt;
    }
    if (partial_.size() + count > MaxJoinedCommand) {
        partial_.clear();
        overlong_ = more;
        return std::nullopt;
    }
    partial_.insert(partial_.end(), report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(count));
    if (more) return std::nullopt;
    return std::exchange(partial_, {});
}

void CommandJoiner::Discard() {
    partial_.clear();
    overlong_ = false;
}

}  // namespace scanwire::sim
