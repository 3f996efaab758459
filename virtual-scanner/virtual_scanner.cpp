#include "virtual_scanner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "command.h"
#include "command_responder.h"
#include "link_socket.h"
#include "link/linux/hello_socket.h"
#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "platform/linux/unique_fd.h"

namespace scanwire::sim {

namespace {

using Packet = std::vector<std::uint8_t>;
using Clock = CommandResponder::Clock;

constexpr std::size_t QueueLimit = link::QueuedReports;

// Output reports taken per poll round, so that a host writing without
// pause cannot starve its own input reports.
constexpr int OutputReportsPerRound = 64;

std::string CountReports(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " report" : " reports");
}

std::string SocketFileName(const VirtualScannerOptions& options) {
    if (!options.socketName.empty()) {
        const std::string& name = options.socketName;
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            throw std::runtime_error("socket name '" + name + "' must be a plain file name");
        }
        return name;
    }
    // The process ID keeps simulators apart; the counter keeps the scanners
    // of one process (a test binary) apart.
    static std::atomic<unsigned> instances{0};
    const unsigned extra = instances++;
    std::string suffix = std::to_string(::getpid());
    if (extra > 0) suffix.append(1, '-').append(std::to_string(extra));
    return link::ScannerName(options.vendorId, options.productId, suffix);
}

VirtualScannerOptions Checked(VirtualScannerOptions options) {
    if (options.vendorId > 0xFFFF || options.productId > 0xFFFF) {
        throw std::runtime_error("vendor and product IDs must lie in 0..FFFF");
    }
    if (!options.numberedReports) throw std::runtime_error("only a scanner presented through uhid can number no reports");
    for (unsigned length : {options.inputLength, options.outputLength}) {
        if (length < wire::MinDeclaredReportLength || length > wire::MaxDeclaredReportLength) {
            throw std::runtime_error("report length " + std::to_string(length) + " outside " +
                                     std::to_string(wire::MinDeclaredReportLength) + ".." + std::to_string(wire::MaxDeclaredReportLength));
        }
    }
    return options;
}

}  // namespace

// Everything below the handoff lock belongs to the I/O thread alone; the
// caller's thread only parses, posts a Job and waits for it.
struct VirtualScanner::Impl {
    struct Job {
        Command::Kind kind = Command::Kind::Nothing;
        Command setting;  // serial, answer and writes: what to apply
        std::vector<Packet> reports;
        std::size_t next = 0;  // first report not yet moved to the queue
        bool done = false;
        std::string error;
    };

    Impl(VirtualScannerOptions opts, EventSink eventSink);
    ~Impl();

    std::string Execute(std::string_view commandLine);
    std::string SendMessages(const std::vector<std::vector<std::uint8_t>>& messages);
    std::string Post(Job& job);

    void Run();
    void Emit(const std::string& line) { sink(line); }
    void Wake();

    void Advance();
    void Finish(std::string error);
    void Pump(Clock::time_point now);
    bool MidMessage() const;
    int PollTimeout(Clock::time_point now) const;
    enum class SendResult { Drained, Full, Broken };
    SendResult SendQueued();

    void Plug();
    void Unplug();
    void Accept();
    void Hangup();
    void OnHostEvents(short revents);
    short ChannelInterest() const;
    void OnChannelEvents(short revents);
    void SendAck(std::uint32_t bytes);

    const VirtualScannerOptions options;
    const EventSink sink;
    const std::string directory;
    const std::string path;
    const Packet descriptor;

    // I/O thread only.
    Listener listener;  // no fd while unplugged
    UniqueFd host;
    UniqueFd channel;
    std::deque<Packet> queue;
    std::optional<std::uint32_t> unsentAck;  // the host is not reading its acks
    CommandResponder responder;
    Job* current = nullptr;

    // Handoff between Execute and the I/O thread.
    UniqueFd wake;
    std::mutex mutex;
    std::condition_variable jobDone;
    Job* posted = nullptr;
    bool stopping = false;

    std::mutex executeMutex;  // one command at a time, in the order they come
    std::atomic<bool> finished{false};
    std::thread thread;
};

VirtualScanner::Impl::Impl(VirtualScannerOptions opts, EventSink eventSink)
    : options(Checked(std::move(opts))),
      sink(std::move(eventSink)),
      directory(link::ScannerDirectory(::geteuid())),
      path(directory + "/" + SocketFileName(options)),
      descriptor(wire::BuildScannerDescriptor(options.inputLength, options.outputLength)),
      responder(options, sink) {
    wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) throw std::runtime_error(std::string("cannot create eventfd: ") + std::strerror(errno));
    link::EnsurePrivateDirectory(directory);
    listener = Listen(path);
    thread = std::thread([this] { Run(); });
}

VirtualScanner::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    Wake();
    if (thread.joinable()) thread.join();
    if (listener.fd) RemoveSocketFile(path, listener);
}

void VirtualScanner::Impl::Wake() {
    const std::uint64_t one = 1;
    // Can only fail when the counter is saturated, and then the thread is
    // due to wake anyway.
    [[maybe_unused]] ssize_t written = ::write(wake.get(), &one, sizeof one);
}

std::string VirtualScanner::Impl::Execute(std::string_view commandLine) {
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
        if (options.inputLength < wire::MinScanDataReportLength) {
            return "scan: input reports of " + std::to_string(options.inputLength) +
                   " bytes cannot carry scan data (at least " + std::to_string(wire::MinScanDataReportLength) +
                   " needed); use report";
        }
        job.reports = wire::CutIntoScanDataReports(command.bytes, options.inputLength);
        break;
    case Command::Kind::Report:
        job.reports.push_back(std::move(command.bytes));
        break;
    case Command::Kind::Serial:
    case Command::Kind::Answer:
    case Command::Kind::Writes:
        // Applied on the I/O thread, so settings and scans keep their order.
        job.setting = std::move(command);
        break;
    case Command::Kind::Plug:
    case Command::Kind::Unplug:
        break;
    }

    return Post(job);
}

std::string VirtualScanner::Impl::SendMessages(const std::vector<std::vector<std::uint8_t>>& messages) {
    if (options.inputLength < wire::MinScanDataReportLength) return "input reports too short for scan data";
    Job job;
    job.kind = Command::Kind::Scan;
    for (const auto& message : messages) {
        auto reports = wire::CutIntoScanDataReports(message, options.inputLength);
        std::move(reports.begin(), reports.end(), std::back_inserter(job.reports));
    }
    std::lock_guard serial(executeMutex);
    if (finished) return "the scanner has quit";
    return Post(job);
}

// Hands the job to the I/O thread and waits until it is carried out.
// Holds executeMutex.
std::string VirtualScanner::Impl::Post(Job& job) {
    std::unique_lock lock(mutex);
    if (stopping) return "the scanner has stopped";
    posted = &job;
    Wake();
    jobDone.wait(lock, [&] { return job.done; });
    return job.error;
}

void VirtualScanner::Impl::Run() {
    Emit("ready " + path);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            current = posted;
        }
        const Clock::time_point now = Clock::now();
        Pump(now);
        if (current != nullptr) Advance();

        // The host socket comes before the listener, so that a host that
        // hung up and dialled again in the same round finds the seat free.
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {wake.get(), POLLIN, 0};
        const int hostIndex = host ? static_cast<int>(count) : -1;
        if (host) fds[count++] = {host.get(), static_cast<short>(POLLIN | (queue.empty() ? 0 : POLLOUT)), 0};
        const int channelIndex = channel ? static_cast<int>(count) : -1;
        if (channel) fds[count++] = {channel.get(), ChannelInterest(), 0};
        const int listenerIndex = listener.fd ? static_cast<int>(count) : -1;
        if (listener.fd) fds[count++] = {listener.fd.get(), POLLIN, 0};

        if (::poll(fds, count, PollTimeout(now)) < 0) {
            if (errno == EINTR) continue;
            // Nothing sensible is left to do on a failing poll; stop serving
            // rather than spin.
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t counter;
            [[maybe_unused]] ssize_t got = ::read(wake.get(), &counter, sizeof counter);
        }
        if (hostIndex >= 0 && host) OnHostEvents(fds[hostIndex].revents);
        if (channelIndex >= 0 && channel) OnChannelEvents(fds[channelIndex].revents);
        if (listenerIndex >= 0 && listener.fd && (fds[listenerIndex].revents & POLLIN)) Accept();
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

void VirtualScanner::Impl::Advance() {
    Job& job = *current;
    switch (job.kind) {
    case Command::Kind::Plug:
        Plug();
        Finish({});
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
    } else if (!listener.fd) {
        Finish("unplugged: " + CountReports(left) + " dropped");
    } else if (!host) {
        Finish(CountReports(left) + " of " + std::to_string(job.reports.size()) + " dropped: " +
               CountReports(QueueLimit) + " already wait for a host");
    }
    // Otherwise the queue is full and a host is connected: the job goes on
    // as the host reads.
}

void VirtualScanner::Impl::Finish(std::string error) {
    std::lock_guard lock(mutex);
    current->error = std::move(error);
    current->done = true;
    current = nullptr;
    posted = nullptr;
    jobDone.notify_all();
}

void VirtualScanner::Impl::Pump(Clock::time_point now) {
    for (;;) {
        // Answers that are due go first, though never into a message.
        while (!MidMessage() && responder.QueueDueAnswer(now, queue, QueueLimit)) {
        }
        if (current != nullptr && listener.fd) {
            auto& reports = current->reports;
            while (current->next < reports.size() && queue.size() < QueueLimit) {
                queue.push_back(std::move(reports[current->next++]));
            }
        }
        if (!host || queue.empty()) return;
        const SendResult result = SendQueued();
        if (result == SendResult::Broken) Hangup();
        if (result != SendResult::Drained) return;
    }
}

// An answer must not cut into the reports of a message half queued.
bool VirtualScanner::Impl::MidMessage() const {
    return current != nullptr && current->kind == Command::Kind::Scan && current->next > 0 &&
           current->next < current->reports.size();
}

// Until the first waiting answer is due. One already due when Pump ran at
// `now` waits for room in the queue, and that comes with POLLOUT.
int VirtualScanner::Impl::PollTimeout(Clock::time_point now) const {
    const auto due = responder.FirstDue();
    if (!due || *due <= now) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    return static_cast<int>(std::min<decltype(wait)>(wait, INT_MAX));
}

VirtualScanner::Impl::SendResult VirtualScanner::Impl::SendQueued() {
    while (!queue.empty()) {
        Packet& report = queue.front();
        if (options.beforeSend) options.beforeSend(report);
        if (::send(host.get(), report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            queue.pop_front();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return SendResult::Full;
        } else if (errno != EINTR) {
            return SendResult::Broken;
        }
    }
    return SendResult::Drained;
}

void VirtualScanner::Impl::Plug() {
    if (listener.fd) return;
    try {
        // The directory may have been removed while we were unplugged.
        link::EnsurePrivateDirectory(directory);
        listener = Listen(path);
    } catch (const std::runtime_error& e) {
        current->error = e.what();
        return;
    }
    Emit("ready " + path);
}

void VirtualScanner::Impl::Unplug() {
    if (host) Hangup();
    if (listener.fd) {
        RemoveSocketFile(path, listener);
        listener = Listener{};
    }
    // What the host stack had queued for the device goes with it.
    queue.clear();
}

void VirtualScanner::Impl::Accept() {
    UniqueFd connection(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;  // the caller gave up already
    // One host at a time, as with an exclusive open; others are hung up on.
    if (host || !link::PeerIsTrusted(connection.get())) return;

    const int bufferBytes = link::SocketBufferBytes;
    // The kernel caps this at its own maximum; what it grants is enough
    // since the queue here takes the rest.
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    if (!link::SendHello(connection.get(), descriptor, theirs.get())) return;
    theirs.Reset();

    host = std::move(connection);
    channel = std::move(ours);
    const SendResult result = SendQueued();
    Emit("opened");
    if (result == SendResult::Broken) Hangup();
}

void VirtualScanner::Impl::Hangup() {
    host.Reset();
    channel.Reset();
    unsentAck.reset();
    responder.HostLeft();
    Emit("closed");
}

void VirtualScanner::Impl::OnHostEvents(short revents) {
    if (revents & (POLLHUP | POLLERR)) {
        Hangup();
        return;
    }
    if (revents & POLLIN) {
        // Hosts have nothing to say on this socket; whatever comes is
        // dropped so that it cannot keep poll busy.
        std::uint8_t scratch[256];
        const ssize_t got = ::recv(host.get(), scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Hangup();
    }
    // POLLOUT needs nothing here: Pump runs at the top of every round.
}

// An ack that could not go out comes first; stalled reports stay unread,
// while hang-ups are reported all the same.
short VirtualScanner::Impl::ChannelInterest() const {
    if (unsentAck) return POLLOUT;
    return responder.TakesReports() ? POLLIN : 0;
}

void VirtualScanner::Impl::OnChannelEvents(short revents) {
    if ((revents & POLLOUT) && unsentAck) {
        const std::uint32_t bytes = *unsentAck;
        unsentAck.reset();
        SendAck(bytes);
    }
    // Reports the host wrote before hanging up still count: take them first.
    // One report at most is taken without its ack sent, so acks go out
    // once each and in the order of the reports.
    for (int taken = 0; (revents & POLLIN) && channel && !unsentAck && responder.TakesReports() &&
                        taken < OutputReportsPerRound;
         ++taken) {
        const ssize_t size = ::recv(channel.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) {
            Hangup();
            return;
        }
        Packet report(static_cast<std::size_t>(size));
        if (::recv(channel.get(), report.data(), report.size(), MSG_DONTWAIT) != size) {
            Hangup();
            return;
        }
        SendAck(responder.Take(report, Clock::now()));
    }
    if (channel && (revents & (POLLHUP | POLLERR)) && !(revents & POLLIN)) Hangup();
}

void VirtualScanner::Impl::SendAck(std::uint32_t bytes) {
    const link::Ack ack = link::EncodeAck(bytes);
    if (::send(channel.get(), ack.data(), ack.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
        (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Stop taking reports until the host reads its acks: it gets the
        // same back-pressure a busy device would give.
        unsentAck = bytes;
    }
    // Other failures mean the host is going; its hang-up is seen next.
}

VirtualScanner::VirtualScanner(VirtualScannerOptions options, EventSink sink)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(sink))) {}

VirtualScanner::~VirtualScanner() = default;

std::string VirtualScanner::Execute(std::string_view commandLine) { return impl_->Execute(commandLine); }

std::string VirtualScanner::SendMessages(const std::vector<std::vector<std::uint8_t>>& messages) {
    return impl_->SendMessages(messages);
}

bool VirtualScanner::Finished() const { return impl_->finished; }

std::string VirtualScanner::Path() const { return impl_->path; }

}  // namespace scanwire::sim
