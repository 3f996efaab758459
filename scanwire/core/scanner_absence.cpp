#include "core/scanner_absence.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "core/discovery.h"
#include "core/presence_notice.h"
#include "core/reader.h"
#include "diagnostics/log.h"
#include "wire/device_ids.h"

namespace scanwire {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A scanner listed but not yet open (udev still granting access, a socket
// not yet listening) is tried again this long after it appeared, about a
// second in all, whatever else wakes the reader meanwhile.
constexpr std::array<platform::Milliseconds, 5> RetryTimes{50ms, 150ms, 350ms, 650ms, 1050ms};

constexpr int AllRetries = static_cast<int>(RetryTimes.size());

// A take-up waits no longer for a virtual scanner's hello: one of the same
// IDs that says nothing (stopped, or not ours) costs the real one no more,
// and one that is slow to answer is tried again by the clock.
constexpr platform::Milliseconds TakeUpAnswerLimit{50};

std::optional<Clock::time_point> RetryDue(const Absence& absence) {
    if (!absence.appeared) return std::nullopt;
    return *absence.appeared + RetryTimes[static_cast<std::size_t>(absence.retriesDone)];
}

// The session's reports are laid out once, at OpenDevice, and calls read
// that layout without the reader; a scanner that returns laid out otherwise
// is left for the host to open.
bool SameReports(const DeviceSession& session, const OpenedScanner& opened) {
    return opened.lengths.input == session.InputReportByteLength &&
           opened.lengths.output == session.OutputReportByteLength && opened.posScan == session.PosScan;
}

void ReplaceDevice(DeviceSession& session, std::unique_ptr<platform::Device> device) {
    const std::lock_guard noCommandUnderWay(session.CommandInProgress);
    session.DeviceHandle = std::move(device);
}

enum class TakeUp { Taken, NotThere, NotYet, Refused };

TakeUp TryTakeUp(DeviceSession& session) {
    const auto interfaces = platform::InterfaceList::Take();
    if (!interfaces || !ListsMatching(*interfaces, session.Vid, session.Pid)) return TakeUp::NotThere;
    // A close ends every wait of the take-up.
    const platform::OpenWait wait{&*session.ReadEvent, TakeUpAnswerLimit};
    auto opened = OpenMatchingScanner(*interfaces, session.Vid, session.Pid, wait);
    if (!session.Reader.running) return TakeUp::Refused;  // closing
    if (!opened) return TakeUp::NotYet;
    if (!SameReports(session, *opened)) {
        SCANWIRE_LOG_ERROR(
            "receive: vid_%04x&pid_%04x came back with reports of %d bytes in and %d out, laid out "
            "otherwise than when opened: not taken up; OpenDevice takes it",
            session.Vid, session.Pid, opened->lengths.input, opened->lengths.output);
        return TakeUp::Refused;
    }
    DrainStaleInput(*opened->device, *session.ReadEvent, session.Reader.running);
    if (!session.Reader.running) return TakeUp::Refused;  // closing: the device goes with `opened`

    ReplaceDevice(session, std::move(opened->device));
    session.absence = {};
    session.ReadsFailing.store(false, std::memory_order_relaxed);
    // After the device is in place: a call that sees the scanner present
    // finds its device.
    session.DeviceGone.store(false);
    SCANWIRE_LOG_INFO("receive: vid_%04x&pid_%04x is back: delivery goes on", session.Vid, session.Pid);
    TellPresence(Presence::Back);
    return TakeUp::Taken;
}

// A take-up after a notice or a due retry; schedules the retries of a
// scanner listed but not yet open, counted from its latest appearance.
void TakeUpOrRetry(DeviceSession& session, bool noticed) {
    auto& absence = session.absence;
    const TakeUp outcome = TryTakeUp(session);
    if (outcome != TakeUp::NotYet) {
        if (outcome != TakeUp::Taken) absence.appeared.reset();
        return;
    }
    if (noticed) {
        absence.appeared = Clock::now();
        absence.retriesDone = 0;
    } else if (++absence.retriesDone == AllRetries) {
        absence.appeared.reset();
        SCANWIRE_LOG_ERROR(
            "receive: vid_%04x&pid_%04x is there but could not be opened within a second (see above): "
            "taken up at its next arrival, or by OpenDevice",
            session.Vid, session.Pid);
    }
}

}  // namespace

void TakeGone(DeviceSession& session) {
    auto& timing = session.timing;
    // The message being joined will get no further fragment.
    timing.MessageInProgress = false;
    timing.TimeOutExpired = false;
    if (session.reassembly.ReassemblyLength > 0) {
        SCANWIRE_LOG_ERROR("receive: the scanner went during a message: %u bytes delivered incomplete",
                           session.reassembly.ReassemblyLength);
        CommitMessage(session, SCANWIRE_MESSAGE_INCOMPLETE);
    }

    // Counted and raised before the calls waiting on the device are woken,
    // so that each sees why.
    session.ReadsFailing.store(true, std::memory_order_relaxed);
    session.Absences.fetch_add(1);
    session.DeviceGone.store(true);
    session.SnAnswerEvent->Set();
    session.WriteEvent->Set();
    ReplaceDevice(session, nullptr);

    // The watch starts before the first look, so that nothing that appears
    // after the look goes untold.
    session.absence = {platform::InterfaceArrivals::Start(), std::nullopt, 0};
    SCANWIRE_LOG_ERROR("receive: vid_%04x&pid_%04x is gone (unplugged?): %s", session.Vid, session.Pid,
                       session.absence.arrivals ? "it is taken up again when it comes back"
                                                : "nothing here can tell of its return: OpenDevice takes it up again");
    TellPresence(Presence::Gone);
    if (session.absence.arrivals) TakeUpOrRetry(session, true);
}

void AbsenceCycle(DeviceSession& session) {
    auto& absence = session.absence;
    // Cleared before the run flag is looked at: a stop flagged after it
    // wakes the wait.
    session.ReadEvent->Reset();
    if (!session.Reader.running) return;
    if (!absence.arrivals) {
        session.ReadEvent->Wait(std::nullopt);
        return;
    }
    // Unrelated wake-ups neither use up a retry nor put it off.
    const auto due = RetryDue(absence);
    std::optional<platform::Milliseconds> limit;
    if (due) {
        limit = std::max(platform::Milliseconds{0}, std::chrono::ceil<platform::Milliseconds>(*due - Clock::now()));
    }
    const auto arrived = absence.arrivals->Wait(*session.ReadEvent, limit);
    if (!session.Reader.running) return;
    const bool ours = std::any_of(arrived.begin(), arrived.end(), [&](const std::string& path) {
        return wire::PathMatchesIds(path, session.Vid, session.Pid);
    });
    if (ours || (due && Clock::now() >= *due)) TakeUpOrRetry(session, ours);
}

}  // namespace scanwire
