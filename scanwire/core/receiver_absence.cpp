// The receiver's side of a scanner that goes and comes back.
#include <algorithm>
#include <array>
#include <chrono>

#include "core/receiver.h"
#include "diagnostics/log.h"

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

}  // namespace

std::optional<Clock::time_point> Receiver::RetryDue() const {
    if (!absence_.appeared) return std::nullopt;
    return *absence_.appeared + RetryTimes[static_cast<std::size_t>(absence_.retriesDone)];
}

// The scanner's reports are laid out once, at the open, and calls read
// that layout without the reader; a scanner that returns laid out otherwise
// is left for the host to open.
bool Receiver::SameReports(const OpenedScanner& opened) const {
    return opened.lengths.input == lengths_.input && opened.lengths.output == lengths_.output &&
           opened.protocol == protocol_;
}

// The device before is dropped only once no command uses it.
void Receiver::ReplaceDevice(std::unique_ptr<platform::Device> device) {
    protocol_.StartAfresh();
    commands_.Attach(device.get());
    device_ = std::move(device);
}

Receiver::TakeUp Receiver::TryTakeUp() {
    const auto interfaces = platform::InterfaceList::Take();
    if (!interfaces || !ListsMatching(*interfaces, vid_, pid_)) return TakeUp::NotThere;
    // A close ends every wait of the take-up.
    const platform::OpenWait wait{&*readEvent_, TakeUpAnswerLimit};
    auto found = OpenMatchingScanner(*interfaces, vid_, pid_, wait);
    if (!reader_.Running()) return TakeUp::Refused;  // closing
    auto& opened = found.scanner;
    if (!opened) return TakeUp::NotYet;
    if (!SameReports(*opened)) {
        SCANWIRE_LOG_ERROR(
            "receive: vid_%04x&pid_%04x came back with reports of %d bytes in and %d out, laid out "
            "otherwise than when opened: not taken up; OpenDevice takes it",
            vid_, pid_, opened->lengths.input, opened->lengths.output);
        return TakeUp::Refused;
    }
    DrainStaleInput(*opened->device, *readEvent_, reader_.RunFlag());
    if (!reader_.Running()) return TakeUp::Refused;  // closing: the device goes with `opened`

    ReplaceDevice(std::move(opened->device));
    absence_ = {};
    presence_.MarkBack();
    SCANWIRE_LOG_INFO("receive: vid_%04x&pid_%04x is back: delivery goes on", vid_, pid_);
    delivery_.CommitPresence(Presence::Back);
    return TakeUp::Taken;
}

// A take-up after a notice or a due retry; schedules the retries of a
// scanner listed but not yet open, counted from its latest appearance.
void Receiver::TakeUpOrRetry(bool noticed) {
    auto& absence = absence_;
    const TakeUp outcome = TryTakeUp();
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
            vid_, pid_);
    }
}

void Receiver::TakeGone() {
    // The message being joined will get no further fragment.
    deadline_.Forget();
    if (reassembly_.Length() > 0) {
        SCANWIRE_LOG_ERROR("receive: the scanner went during a message: %u bytes delivered incomplete",
                           reassembly_.Length());
        reassembly_.CommitMessage(SCANWIRE_MESSAGE_INCOMPLETE);
    }

    presence_.MarkGone();
    commands_.DeviceWent();
    ReplaceDevice(nullptr);

    // The watch starts before the first look, so that nothing that appears
    // after the look goes untold.
    absence_ = {platform::InterfaceArrivals::Start(), std::nullopt, 0};
    SCANWIRE_LOG_ERROR("receive: vid_%04x&pid_%04x is gone (unplugged?): %s", vid_, pid_,
                       absence_.arrivals ? "it is taken up again when it comes back"
                                         : "nothing here can tell of its return: OpenDevice takes it up again");
    delivery_.CommitPresence(Presence::Gone);
    // A wake meant for the time-out may still be set; cleared, so that the
    // first look's waits end only on a close. A stop flagged after it wakes
    // them.
    readEvent_->Reset();
    if (!reader_.Running()) return;
    if (absence_.arrivals) TakeUpOrRetry(true);
}

void Receiver::AbsenceCycle() {
    auto& absence = absence_;
    // Cleared before the run flag is looked at: a stop flagged after it
    // wakes the wait.
    readEvent_->Reset();
    if (!reader_.Running()) return;
    if (!absence.arrivals) {
        readEvent_->Wait(std::nullopt);
        return;
    }
    // Unrelated wake-ups neither use up a retry nor put it off.
    const auto due = RetryDue();
    std::optional<platform::Milliseconds> limit;
    if (due) {
        limit = std::max(platform::Milliseconds{0}, std::chrono::ceil<platform::Milliseconds>(*due - Clock::now()));
    }
    const auto arrived = absence.arrivals->Wait(*readEvent_, limit);
    if (!reader_.Running()) return;
    const bool ours = std::any_of(arrived.begin(), arrived.end(),
                                  [&](const platform::ListedInterface& listed) { return listed.Carries(vid_, pid_); });
    if (ours || (due && Clock::now() >= *due)) TakeUpOrRetry(ours);
}

}  // namespace scanwire
