#include "wire/command_report.h"

#include <algorithm>
#include <utility>

namespace scanwire::wire {

namespace {

// At least CommandReportFraming + 1 bytes.
bool IsWellFormed(std::span<const std::uint8_t> report) {
    const std::size_t count = report[1];
    return report[0] == CommandReportId && report[2] == CommandPayloadMarker && count >= 1 &&
           count <= report.size() - CommandReportFraming && report.back() <= 1;
}

}  // namespace

std::size_t CommandReportCount(std::size_t length, std::size_t reportLength) {
    const std::size_t capacity = CommandPayloadCapacity(reportLength);
    if (capacity == 0) return 0;
    return length / capacity + (length % capacity != 0 ? 1 : 0);
}

void ComposeCommandReport(std::span<std::uint8_t> report, std::span<const std::uint8_t> data,
                          std::size_t index, std::size_t count) {
    const std::size_t capacity = CommandPayloadCapacity(report.size());
    const bool last = index == count - 1;
    const std::size_t carried = last ? data.size() - (count - 1) * capacity : capacity;
    std::fill(report.begin(), report.end(), 0);
    report[0] = CommandReportId;
    report[1] = static_cast<std::uint8_t>(carried);
    report[2] = CommandPayloadMarker;
    const auto payload = data.subspan(index * capacity, carried);
    std::copy(payload.begin(), payload.end(), report.begin() + CommandPayloadOffset);
    report.back() = last ? 0 : 1;
}

std::optional<std::vector<std::uint8_t>> CommandJoiner::Take(std::span<const std::uint8_t> report) {
    const std::size_t judged = std::min(report.size(), outputLength_);
    if (judged <= CommandReportFraming || !IsWellFormed(report.first(judged))) {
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
    const auto payload = report.subspan(CommandPayloadOffset, count);
    partial_.insert(partial_.end(), payload.begin(), payload.end());
    if (more) return std::nullopt;
    return std::exchange(partial_, {});
}

void CommandJoiner::Discard() {
    partial_.clear();
    overlong_ = false;
}

}  // namespace scanwire::wire
