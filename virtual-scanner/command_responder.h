// The scanner's end of the output channel: prints the reports a host
// writes, joins them into commands, answers serial-number requests and
// decides each report's ack. Used by the engine's I/O thread alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command.h"
#include "scanner_options.h"
#include "serial_answer.h"
#include "wire/command_report.h"

namespace scanwire::sim {

class CommandResponder {
public:
    using Clock = std::chrono::steady_clock;
    using Packet = std::vector<std::uint8_t>;

    CommandResponder(const ScannerSettings& settings, EventSink emit);

    // `serial`, `answer` and `writes`; other commands are not for us.
    void Apply(const Command& setting);

    // False while output reports must stay in the channel unread: under
    // `writes stall`, and while so many answers wait for the host that
    // taking more requests would grow memory without bound.
    bool TakesReports() const;

    // One report taken from the channel at `now`, never empty (an empty
    // packet is a hang-up). Emits its events and returns how many bytes to
    // ack.
    std::uint32_t Take(std::span<const std::uint8_t> report, Clock::time_point now);

    // When the first waiting answer is due; nullopt when none waits.
    // Answers leave in the order of their requests.
    std::optional<Clock::time_point> FirstDue() const;

    // Moves the first waiting answer's input reports to `queue` if it is due
    // at `now` and the queue has room for all of them below `limit`.
    bool QueueDueAnswer(Clock::time_point now, std::deque<Packet>& queue, std::size_t limit);

    // The host hung up: its partial command and the answers it waits for go
    // with it; the settings stay.
    void HostLeft();

private:
    struct WaitingAnswer {
        Clock::time_point due;
        std::vector<Packet> reports;
    };

    void Answer(Clock::time_point now);

    const ScannerSettings settings_;  // lengths and numbering; serial_ is the one in force
    const EventSink emit_;
    wire::CommandJoiner joiner_;
    wire::SerialNumber serial_;
    AnswerMode answerMode_ = AnswerMode::Normal;
    std::chrono::milliseconds answerDelay_{0};
    WriteMode writeMode_ = WriteMode::Ok;
    std::deque<WaitingAnswer> waiting_;
};

}  // namespace scanwire::sim
