#include "scanner_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "command.h"
#include "command_responder.h"
#include "input_reports.h"
#include "io_wait.h"
#include "link/protocol.h"
#include "os/thread_name.h"
#include "presentation.h"
#include "wire/scan_data_report.h"

namespace scanwire::sim {

namespace {

using Packet = std::vector<std::uint8_t>;
using Clock = CommandResponder::Clock;

// Reports kept for a host that is absent or not reading: the host stack's
// queue of input reports.
constexpr std::size_t QueueLimit = link::QueuedReports;

std::string CountReports(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " report" : " reports");
}

std::string TooShortForScans(unsigned inputLength) {
    return "scan: input reports of " + std::to_string(inputLength) + " bytes cannot carry scan data (at least " +
           std::to_string(wire::MinScanDataReportLength) + " needed); use report";
}

}  // namespace

// Everything below the handoff lock belongs to the I/O thread alone; the
// caller's thread only parses, posts a Job and waits for it.
struct ScannerEngine::Impl final : HostSide {
    struct Job {
        Command::Kind kind = Command::Kind::Nothing;
        Command setting;  // serial, answer and writes: what to apply
        std::vector<Packet> reports;
        std::size_t next = 0;  // first report not yet moved to the queue
        bool done = false;
        std::string error;
    };

    Impl(const ScannerSettings& settings, const MakePresentation& present, EventSink eventSink,
         InputHook hook);
    ~Impl();

    // The caller's side.
    std::string Execute(std::string_view commandLine);
    std::string SendMessages(const std::vector<std::vector<std::uint8_t>>& messages);
    std::string Post(Job& job);
    std::string TypeOut(std::span<const std::uint8_t> code);
    void Wake();

    // The I/O thread.
    void Run();
    void Advance();
    void Finish(std::string error);
    void Pump(Clock::time_point now);
    bool MidMessage() const;
    int PollTimeout(Clock::time_point now) const;
    bool SendQueued();
    void Plug();
    void Unplug();

    // HostSide, called by the presentation on the I/O thread.
    void HostOpened() override { sink("opened"); }
    void HostClosed() override {
        responder.HostLeft();
        sink("closed");
    }
    std::uint32_t OutputReport(std::span<const std::uint8_t> report) override {
        return responder.Take(report, Clock::now());
    }
    bool TakesOutputReports() const override { return responder.TakesReports(); }

    const ScannerSettings settings;
    const EventSink sink;
    const InputHook beforeSend;

    // I/O thread only, once started.
    std::unique_ptr<Presentation> presentation;
    std::string where;  // set before the thread starts, read by any
    std::deque<Packet> queue;
    CommandResponder responder;
    Job* current = nullptr;

    // Handoff between Execute and the I/O thread.
    WakeSignal wake;
    std::mutex mutex;
    std::condition_variable jobDone;
    Job* posted = nullptr;
    bool stopping = false;

    std::mutex executeMutex;  // one command at a time, in the order they come
    std::atomic<bool> finished{false};
    std::thread thread;
};

ScannerEngine::Impl::Impl(const ScannerSettings& scanner, const MakePresentation& present, EventSink eventSink,
                          InputHook hook)
    : settings(scanner), sink(std::move(eventSink)), beforeSend(std::move(hook)), responder(settings, sink) {
    presentation = present(*this);
    where = presentation->Appear();
    thread = std::thread([this] { Run(); });
}

ScannerEngine::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    Wake();
    if (thread.joinable()) thread.join();
}

void ScannerEngine::Impl::Wake() { wake.Signal(); }

// ------------------------------------------------------ the caller's side

std::string ScannerEngine::Impl::Execute(std::string_view commandLine) {
    auto parsed = ParseCommand(commandLine);
    if (auto* error = std::get_if<CommandError>(&parsed)) return error->text;
    Command& command = std::get<Command>(parsed);

    std::lock_guard serial(executeMutex);
    if (finished) return "the scanner has quit";

    Job job;
    job.kind = command.kind;
    switch (command.kind) {
    case Command::Kind::Nothing:
        return {};
    case Command::Kind::Sleep:
        // The I/O thread goes on serving the host meanwhile.
        std::this_thread::sleep_for(command.pause);
        return {};
    case Command::Kind::Quit:
        finished = true;
        return {};
    case Command::Kind::Scan:
        if (settings.protocol == ScannerProtocol::Keyboard) return TypeOut(command.bytes);
        job.reports = InputReports(command.bytes, settings);
        if (job.reports.empty()) return TooShortForScans(settings.inputLength);
        break;
    case Command::Kind::Report:
        job.reports.push_back(std::move(command.bytes));
        break;
    case Command::Kind::Writes:
        // What the presentation says never changes: no need to ask on the I/O thread.
        if (const auto why = presentation->WhyOnlyOkWrites(); command.writes != WriteMode::Ok && !why.empty()) {
            return "writes: " + std::string(why);
        }
        [[fallthrough]];
    case Command::Kind::Serial:
    case Command::Kind::Answer:
        // Applied on the I/O thread, so settings and scans keep their order.
        job.setting = std::move(command);
        break;
    case Command::Kind::Plug:
    case Command::Kind::Unplug:
        break;
    }
    return Post(job);
}

std::string ScannerEngine::Impl::SendMessages(const std::vector<std::vector<std::uint8_t>>& messages) {
    if (settings.inputLength < wire::MinScanDataReportLength) return "input reports too short for scan data";
    Job job;
    job.kind = Command::Kind::Scan;
    for (const auto& message : messages) {
        auto reports = InputReports(message, settings);
        std::move(reports.begin(), reports.end(), std::back_inserter(job.reports));
    }
    std::lock_guard serial(executeMutex);
    if (finished) return "the scanner has quit";
    return Post(job);
}

// A keyboard's code, keystroke by keystroke with the pause between them
// (the I/O thread serves the host meanwhile), or at once without one.
// Holds executeMutex.
std::string ScannerEngine::Impl::TypeOut(std::span<const std::uint8_t> code) {
    std::string why;
    const auto keystrokes = TypeCode(code, settings.controls, settings.enterAfterCode, settings.numberedReports, why);
    if (!keystrokes) return why;
    if (settings.keyPause.count() == 0) {
        Job job;
        job.kind = Command::Kind::Scan;
        for (const auto& keystroke : *keystrokes)
            job.reports.insert(job.reports.end(), keystroke.begin(), keystroke.end());
        return Post(job);
    }
    for (std::size_t at = 0; at < keystrokes->size(); ++at) {
        if (at > 0) std::this_thread::sleep_for(settings.keyPause);
        Job job;
        job.kind = Command::Kind::Scan;
        job.reports = (*keystrokes)[at];
        if (auto error = Post(job); !error.empty()) return error;
    }
    return {};
}

// Hands the job to the I/O thread and waits until it is carried out.
// Holds executeMutex.
std::string ScannerEngine::Impl::Post(Job& job) {
    std::unique_lock lock(mutex);
    if (stopping) return "the scanner has stopped";
    posted = &job;
    Wake();
    jobDone.wait(lock, [&] { return job.done; });
    return job.error;
}

// ------------------------------------------------------- the I/O thread

void ScannerEngine::Impl::Run() {
    os::NameThisThread("scanner-io");  // told apart from its host's threads in profiles
    sink("ready " + where);
    std::vector<WaitItem> items;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            current = posted;
        }
        const Clock::time_point now = Clock::now();
        Pump(now);
        if (current != nullptr) Advance();

        items.assign(1, wake.Item());
        presentation->Watch(items, !queue.empty());
        const WaitOutcome waited = WaitForAny(items, PollTimeout(now));
        if (waited == WaitOutcome::Interrupted) continue;
        // Nothing sensible is left to do on a failing wait; stop serving
        // rather than spin.
        if (waited == WaitOutcome::Failed) break;
        if (wake.Seen(items[0])) wake.Clear();
        presentation->Serve(std::span(items).subspan(1));
    }

    // A command still waiting must not wait for ever.
    std::lock_guard lock(mutex);
    if (posted != nullptr) {
        posted->error = "the scanner has stopped";
        posted->done = true;
        posted = nullptr;
        jobDone.notify_all();
    }
}

void ScannerEngine::Impl::Advance() {
    Job& job = *current;
    switch (job.kind) {
    case Command::Kind::Plug:
        Plug();
        Finish(std::move(job.error));
        return;
    case Command::Kind::Unplug:
        Unplug();
        Finish({});
        return;
    case Command::Kind::Serial:
    case Command::Kind::Answer:
    case Command::Kind::Writes:
        responder.Apply(job.setting);
        Finish({});
        return;
    case Command::Kind::Scan:
    case Command::Kind::Report:
        break;
    default:
        Finish({});
        return;
    }
    const std::size_t left = job.reports.size() - job.next;
    if (left == 0) {
        Finish({});
    } else if (!presentation->Visible()) {
        Finish("unplugged: " + CountReports(left) + " dropped");
    } else if (!presentation->HostConnected()) {
        Finish(CountReports(left) + " of " + std::to_string(job.reports.size()) + " dropped: " +
               CountReports(QueueLimit) + " already wait for a host");
    }
    // Otherwise the queue is full and a host is connected: the job goes on
    // as the host reads.
}

void ScannerEngine::Impl::Finish(std::string error) {
    std::lock_guard lock(mutex);
    current->error = std::move(error);
    current->done = true;
    current = nullptr;
    posted = nullptr;
    jobDone.notify_all();
}

void ScannerEngine::Impl::Pump(Clock::time_point now) {
    for (;;) {
        // Answers that are due go first, though never into a message.
        while (!MidMessage() && responder.QueueDueAnswer(now, queue, QueueLimit)) {
        }
        if (current != nullptr && presentation->Visible()) {
            auto& reports = current->reports;
            while (current->next < reports.size() && queue.size() < QueueLimit) {
                queue.push_back(std::move(reports[current->next++]));
            }
        }
        if (!presentation->HostConnected() || queue.empty()) return;
        if (!SendQueued()) return;
    }
}

// An answer must not cut into the reports of a message half queued.
bool ScannerEngine::Impl::MidMessage() const {
    return current != nullptr && current->kind == Command::Kind::Scan && current->next > 0 &&
           current->next < current->reports.size();
}

// Until the first waiting answer is due. One already due when Pump ran at
// `now` waits for room in the queue, and that comes with the host reading.
int ScannerEngine::Impl::PollTimeout(Clock::time_point now) const {
    const auto due = responder.FirstDue();
    if (!due || *due <= now) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    return static_cast<int>(std::min<decltype(wait)>(wait, INT_MAX));
}

// True when the queue is drained; false when the host is not reading or left.
bool ScannerEngine::Impl::SendQueued() {
    while (!queue.empty()) {
        Packet& report = queue.front();
        if (beforeSend) beforeSend(report);
        if (presentation->SendInput(report) != Presentation::Sent::Yes) return false;
        queue.pop_front();
    }
    return true;
}

void ScannerEngine::Impl::Plug() {
    if (presentation->Visible()) return;
    try {
        sink("ready " + presentation->Appear());
    } catch (const std::runtime_error& e) {
        current->error = e.what();
    }
}

void ScannerEngine::Impl::Unplug() {
    presentation->Vanish();
    // What the host stack had queued for the device goes with it.
    queue.clear();
}

ScannerEngine::ScannerEngine(const ScannerSettings& settings, const MakePresentation& present, EventSink sink,
                             InputHook beforeSend)
    : impl_(std::make_unique<Impl>(settings, present, std::move(sink), std::move(beforeSend))) {}

ScannerEngine::~ScannerEngine() = default;

std::string ScannerEngine::Execute(std::string_view commandLine) { return impl_->Execute(commandLine); }

std::string ScannerEngine::SendMessages(const std::vector<std::vector<std::uint8_t>>& messages) {
    return impl_->SendMessages(messages);
}

bool ScannerEngine::Finished() const { return impl_->finished; }

const std::string& ScannerEngine::Where() const { return impl_->where; }

}  // namespace scanwire::sim
