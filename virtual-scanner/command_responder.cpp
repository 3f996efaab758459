#include "command_responder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "hex.h"
#include "input_reports.h"
#include "wire/serial_number_frames.h"

namespace scanwire::sim {

namespace {

// Answers kept for a host that asks faster than it reads; beyond this its
// requests wait in the channel, as a busy device would hold them off.
constexpr std::size_t MaxWaitingAnswers = 64;

}  // namespace

CommandResponder::CommandResponder(const ScannerSettings& settings, EventSink emit)
    : settings_(settings), emit_(std::move(emit)), joiner_(settings.outputLength), serial_(settings.serial) {}

void CommandResponder::Apply(const Command& setting) {
    switch (setting.kind) {
    case Command::Kind::Serial:
        std::copy_n(setting.bytes.begin(), std::min(setting.bytes.size(), serial_.size()), serial_.begin());
        break;
    case Command::Kind::Answer:
        answerMode_ = setting.answer;
        answerDelay_ = setting.pause;
        break;
    case Command::Kind::Writes:
        writeMode_ = setting.writes;
        break;
    default:
        break;
    }
}

bool CommandResponder::TakesReports() const {
    return writeMode_ != WriteMode::Stall && waiting_.size() < MaxWaitingAnswers;
}

std::uint32_t CommandResponder::Take(std::span<const std::uint8_t> report, Clock::time_point now) {
    emit_("out " + ToHex(report));
    const auto size = static_cast<std::uint32_t>(report.size());
    if (writeMode_ == WriteMode::Short) {
        // A report taken short is broken; so is any command it belonged to.
        joiner_.Discard();
        return size - 1;
    }
    if (auto command = joiner_.Take(report)) {
        emit_("command " + ToHex(*command));
        if (wire::IsSnRequest(*command)) Answer(now);
    }
    return size;
}

void CommandResponder::Answer(Clock::time_point now) {
    emit_("sn-request");
    // Too short an input report cannot carry the answer; the request is
    // still seen, as a script may want to know that it came.
    const auto answer = BuildSerialAnswer(serial_, answerMode_);
    if (!answer) return;
    auto reports = InputReports(*answer, settings_);
    if (reports.empty()) return;
    waiting_.push_back({now + answerDelay_, std::move(reports)});
}

std::optional<CommandResponder::Clock::time_point> CommandResponder::FirstDue() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().due;
}

bool CommandResponder::QueueDueAnswer(Clock::time_point now, std::deque<Packet>& queue, std::size_t limit) {
    if (waiting_.empty()) return false;
    auto& answer = waiting_.front();
    if (answer.due > now || queue.size() + answer.reports.size() > limit) return false;
    std::move(answer.reports.begin(), answer.reports.end(), std::back_inserter(queue));
    waiting_.pop_front();
    return true;
}

void CommandResponder::HostLeft() {
    joiner_.Discard();
    waiting_.clear();
}

}  // namespace scanwire::sim
