#include "uhid_scanner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "command.h"
#include "command_responder.h"
#include "hex.h"
#include "link/linux/hello_socket.h"
#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "uhid_device.h"

namespace scanwire::sim {

namespace {

using Packet = std::vector<std::uint8_t>;
using Clock = CommandResponder::Clock;
using platform::linux_os::UniqueFd;

// Reports kept while no host has the device open, as the socket scanner keeps them.
constexpr std::size_t QueueLimit = link::QueuedReports;

// The serial number in hex: its bytes may be anything, and the kernel puts
// the text into the device's uevent lines as it is.
UhidIdentity IdentityOf(const VirtualScannerOptions& options) {
    return {"Scanwire virtual scanner", ToHex(options.serial), options.vendorId, options.productId};
}

}  // namespace

// The caller's thread carries out commands; the I/O thread takes the
// kernel's events and sends answers. The lock keeps the device, the
// responder and the queue consistent between the two, and keeps an answer
// from cutting into a scanned message.
struct UhidScanner::Impl {
    Impl(VirtualScannerOptions opts, VirtualScanner::EventSink eventSink);
    ~Impl();

    std::string Execute(std::string_view commandLine);
    void Run();
    void Wake();

    Packet OnWire(Packet report) const;
    std::string SendReports(std::vector<Packet> reports);
    void Send(const Packet& report) { device.SendInput(report); }
    void OnEvent(UhidEvent event);
    void SendDueAnswers(Clock::time_point now);
    void Plug();
    void Unplug();

    const VirtualScannerOptions options;
    const VirtualScanner::EventSink sink;
    const Packet descriptor;
    UhidDevice device;
    UniqueFd wake;

    std::mutex mutex;
    CommandResponder responder;
    bool plugged = false;
    bool hostOpen = false;
    std::deque<Packet> queue;  // while no host has the device open
    bool stopping = false;

    std::mutex executeMutex;  // one command at a time, in the order they come
    std::atomic<bool> finished{false};
    std::thread thread;
};

UhidScanner::Impl::Impl(VirtualScannerOptions opts, VirtualScanner::EventSink eventSink)
    : options(std::move(opts)),
      sink(std::move(eventSink)),
      descriptor(wire::BuildScannerDescriptor(options.inputLength, options.outputLength, options.numberedReports)),
      responder(options, sink) {
    wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) throw std::runtime_error(std::string("cannot create eventfd: ") + std::strerror(errno));
    Plug();
    sink("ready /dev/uhid");
    thread = std::thread([this] { Run(); });
}

UhidScanner::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    Wake();
    if (thread.joinable()) thread.join();
}

void UhidScanner::Impl::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake.get(), &one, sizeof one);
}

std::string UhidScanner::Impl::Execute(std::string_view commandLine) {
    auto parsed = ParseCommand(commandLine);
    if (auto* error = std::get_if<CommandError>(&parsed)) return error->text;
    Command& command = std::get<Command>(parsed);

    std::lock_guard serial(executeMutex);
    if (finished) return "the scanner has quit";
    using Kind = Command::Kind;
    switch (command.kind) {
    case Kind::Nothing:
        return {};
    case Kind::Sleep:
        std::this_thread::sleep_for(command.pause);  // the I/O thread serves meanwhile
        return {};
    case Kind::Quit:
        finished = true;
        return {};
    case Kind::Scan:
        if (options.inputLength < wire::MinScanDataReportLength) {
            return "scan: input reports of " + std::to_string(options.inputLength) +
                   " bytes cannot carry scan data; use report";
        }
    {
        auto reports = wire::CutIntoScanDataReports(command.bytes, options.inputLength);
        for (auto& report : reports) report = OnWire(std::move(report));
        return SendReports(std::move(reports));
    }
    case Kind::Report:
        return SendReports({std::move(command.bytes)});
    case Kind::Writes:
        if (command.writes != WriteMode::Ok) {
            return "writes: only ok with --uhid: the kernel takes every output report at once";
        }
        break;
    case Kind::Serial:
    case Kind::Answer:
        break;
    case Kind::Plug: {
        std::lock_guard lock(mutex);
        try {
            Plug();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
    case Kind::Unplug: {
        std::lock_guard lock(mutex);
        Unplug();
        return {};
    }
    }
    std::lock_guard lock(mutex);
    responder.Apply(command);
    Wake();  // a new answer delay changes when the I/O thread wakes
    return {};
}

std::string UhidScanner::Impl::SendReports(std::vector<Packet> reports) {
    std::lock_guard lock(mutex);
    if (!plugged) return "unplugged: " + std::to_string(reports.size()) + " reports dropped";
    if (hostOpen) {
        for (const auto& report : reports) Send(report);
        return {};
    }
    const std::size_t room = QueueLimit - std::min(QueueLimit, queue.size());
    const std::size_t kept = std::min(room, reports.size());
    std::move(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(kept), std::back_inserter(queue));
    if (kept < reports.size()) {
        return std::to_string(reports.size() - kept) + " of " + std::to_string(reports.size()) +
               " reports dropped: " + std::to_string(QueueLimit) + " already wait for a host";
    }
    return {};
}

// A device that numbers no reports sends none of the ID byte: the layout's
// first byte stays behind. Raw `report` packets go as they are.
Packet UhidScanner::Impl::OnWire(Packet report) const {
    if (!options.numberedReports && !report.empty()) report.erase(report.begin());
    return report;
}

void UhidScanner::Impl::Run() {
    for (;;) {
        std::optional<Clock::time_point> due;
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            SendDueAnswers(Clock::now());
            due = responder.FirstDue();
        }
        int timeoutMs = -1;
        if (due) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
        }
        pollfd fds[] = {{wake.get(), POLLIN, 0}, {device.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;  // nothing sensible is left to do
        if (fds[0].revents & POLLIN) {
            std::uint64_t counter;
            [[maybe_unused]] ssize_t got = ::read(wake.get(), &counter, sizeof counter);
        }
        if (fds[1].revents & POLLIN) {
            std::lock_guard lock(mutex);
            OnEvent(device.ReadEvent());
        }
    }
}

void UhidScanner::Impl::OnEvent(UhidEvent event) {
    switch (event.kind) {
    case UhidEvent::Kind::Opened:
        if (hostOpen) break;
        hostOpen = true;
        sink("opened");
        for (const auto& report : queue) Send(report);
        queue.clear();
        break;
    case UhidEvent::Kind::Closed:
        if (!hostOpen) break;  // already told at unplug
        hostOpen = false;
        responder.HostLeft();
        sink("closed");
        break;
    case UhidEvent::Kind::Output: {
        // The kernel hands over the report ID byte first. A device that
        // numbers no reports receives the rest when that byte is 0, as a
        // USB host would send it; any other first byte goes out with the
        // report, as a USB host sends a report ID the device never declared.
        std::span<const std::uint8_t> report(event.data);
        if (!options.numberedReports && !report.empty() && report[0] == 0) report = report.subspan(1);
        if (!report.empty()) responder.Take(report, Clock::now());
        break;
    }
    case UhidEvent::Kind::Nothing:
        break;
    }
}

void UhidScanner::Impl::SendDueAnswers(Clock::time_point now) {
    std::deque<Packet> answers;
    while (responder.QueueDueAnswer(now, answers, SIZE_MAX)) {
    }
    if (answers.empty()) return;
    if (hostOpen) {
        for (auto& report : answers) Send(OnWire(std::move(report)));
    }
    // Without a host the answer has no one to go to: the host that asked has left.
}

void UhidScanner::Impl::Plug() {
    if (plugged) return;
    device.Create(IdentityOf(options), descriptor);
    plugged = true;
}

void UhidScanner::Impl::Unplug() {
    if (!plugged) return;
    device.Destroy();
    plugged = false;
    queue.clear();  // a device that is pulled takes its queued input with it
    if (hostOpen) {
        hostOpen = false;
        responder.HostLeft();
        sink("closed");
    }
}

UhidScanner::UhidScanner(VirtualScannerOptions options, VirtualScanner::EventSink sink)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(sink))) {}

UhidScanner::~UhidScanner() = default;

std::string UhidScanner::Execute(std::string_view commandLine) { return impl_->Execute(commandLine); }

bool UhidScanner::Finished() const { return impl_->finished; }

}  // namespace scanwire::sim
