#include "core/receiver.h"

#include <algorithm>

#include "diagnostics/log.h"

namespace scanwire {

namespace {

using platform::ReadProgress;

// A failed read that is not the device going may pass; pausing keeps a
// device that fails for long from spinning a core. The pause doubles with
// each failure in a row, so one that fails for good wakes the reader only a
// few times a second.
constexpr platform::Milliseconds FirstPauseAfterFailedRead{5};
constexpr platform::Milliseconds LongestPauseAfterFailedRead{320};

// Nothing lowers it: an open drains until the held reports are read away.
const std::atomic<bool> AlwaysGoOn{true};

}  // namespace

Receiver::Receiver(OpenedScanner opened, int vid, int pid, Deadline& deadline, Delivery& delivery,
                   CommandPort& commands, PresenceRecord& presence)
    : vid_(vid),
      pid_(pid),
      lengths_(opened.lengths),
      protocol_(opened.protocol),
      deadline_(deadline),
      delivery_(delivery),
      commands_(commands),
      presence_(presence),
      readEvent_(platform::Event::Create()),
      reassembly_(protocol_, deadline, delivery.Ring()),
      device_(std::move(opened.device)) {
    commands_.Attach(device_.get());
}

Receiver::~Receiver() { commands_.Attach(nullptr); }

void Receiver::DrainAtOpen() { DrainStaleInput(*device_, *readEvent_, AlwaysGoOn); }

bool Receiver::Start(platform::Event& started) {
    return reader_.Start("scanwire-read", started, [this] { ReaderCycle(); });
}

void Receiver::SignalStop() {
    // It sleeps until there is a report, so it is woken to see its flag down.
    reader_.SignalStop([this] { readEvent_->Set(); });
}

// Until a close or a time-out wakes the reader.
void Receiver::PauseAfterFailedRead() {
    auto& pause = failedReadPause_;
    pause = pause.count() == 0 ? FirstPauseAfterFailedRead : std::min(pause * 2, LongestPauseAfterFailedRead);
    // Cleared, then the flags looked at: a stop or time-out flagged after
    // the clearing ends the pause.
    readEvent_->Reset();
    if (reader_.Running() && !deadline_.Expired()) readEvent_->Wait(pause);
}

// Reads one report unless a stop or a time-out needs the reader first.
// Returns the read, with byteCount 0 unless it completed. While reports
// flow, a read completes at once and the wake-up event is left alone: it is
// cleared only before the reader waits.
platform::ReadResult Receiver::ReadOneReport(std::span<std::uint8_t> report) {
    auto& device = *device_;
    auto read = device.BeginRead(report);
    if (read.progress == ReadProgress::Queued) {
        // Cleared, then the flags looked at: a stop or time-out flagged
        // before the clearing is seen here, one after it wakes the wait.
        readEvent_->Reset();
        if (reader_.Running() && !deadline_.Expired()) {
            read = device.WaitRead(*readEvent_, std::nullopt);
        }
        if (read.progress == ReadProgress::Queued) device.CancelRead();
    }
    if (read.progress != ReadProgress::Completed) read.byteCount = 0;
    return read;
}

void Receiver::ReaderCycle() {
    if (presence_.GoneOnReader()) {
        AbsenceCycle();
        return;
    }
    const auto report = std::span(reportBuffer_).first(lengths_.input);
    const platform::ReadResult read = ReadOneReport(report);
    if (read.progress == ReadProgress::Gone) {
        TakeGone();
        return;
    }
    if (read.byteCount > 0) {
        SCANWIRE_LOG_DEBUG("read: %zu bytes: %s", read.byteCount,
                           diagnostics::Hex(report.first(std::min(read.byteCount, report.size()))).c_str());
    }

    // A report longer than the device's input length arrived cut: the rest of
    // the buffer holds an older report, so it is never taken.
    if (read.byteCount > report.size()) {
        SCANWIRE_LOG_ERROR("read: a report longer than the declared %zu bytes is ignored", report.size());
    } else {
        reassembly_.TakeInputReport(report.first(read.byteCount));
    }

    // A time-out is handled after the report read with it: a fragment that
    // was already waiting when the deadline came belongs to its message.
    if (deadline_.Expired() && deadline_.TimeOutStands(reassembly_.Length() > 0) && reassembly_.Length() > 0) {
        SCANWIRE_LOG_ERROR(
            "receive: no next fragment within the time-out: a message of %u bytes is delivered incomplete",
            reassembly_.Length());
        reassembly_.CommitMessage(SCANWIRE_MESSAGE_INCOMPLETE);
    }
    if (read.progress != ReadProgress::Queued) presence_.SetReadsFailing(read.progress == ReadProgress::Failed);
    if (read.progress == ReadProgress::Failed) {
        PauseAfterFailedRead();
    } else if (read.progress == ReadProgress::Completed) {
        failedReadPause_ = {};
    }
}

}  // namespace scanwire
