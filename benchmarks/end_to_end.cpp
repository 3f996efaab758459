// End-to-end figures: an in-process virtual scanner stamps every report with
// CLOCK_MONOTONIC as it goes out; the host's callback, or a bare reader on
// the same socket, records the delay. Both hosts see the
// same load from the same scanner in the same run.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "core/library_state.h"
#include "core/serial_number.h"
#include "host_harness.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "scanwire/scanwire.h"
#include "virtual_scanner.h"

namespace scanwire::bench {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Every measured message starts with the time its report went out and its
// sequence number, 8 bytes each, native order.
constexpr std::size_t StampBytes = 8;
constexpr std::size_t HeadBytes = 16;
constexpr std::size_t ScanLength = 32;  // one report
constexpr std::size_t ReportLength = 64;
constexpr std::size_t FullFragment = ReportLength - wire::ScanDataFraming;  // 56

constexpr int ThroughputMessages = 200000;
constexpr auto LatencyRun = 2s;
// Rounds of each streaming figure, Scanwire and the bare reader in turn.
constexpr int Rounds = 3;
constexpr auto IdleRun = 10s;
constexpr int SlowHostBurst = 5000;
constexpr int ResumedMessages = 20;
constexpr int LifecycleRounds = 10;
constexpr int SerialRounds = 20;
constexpr std::size_t WriteLength = 8192;
constexpr int WriteRounds = 10;

std::int64_t NowNs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

double Microseconds(std::int64_t ns) { return static_cast<double>(ns) / 1e3; }
double Milliseconds(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// The first send of a run, for throughput.
std::atomic<std::int64_t> firstSendNs{0};
// Only the streaming runs stamp: a serial-number answer must go out as it is.
std::atomic<bool> stamping{false};

struct StampingOn {
    StampingOn() { stamping = true; }
    ~StampingOn() { stamping = false; }
    StampingOn(const StampingOn&) = delete;
    StampingOn& operator=(const StampingOn&) = delete;
};

void StampReport(std::span<std::uint8_t> report) {
    if (!stamping || report.size() < wire::FragmentOffset + StampBytes || report[0] != wire::ScanDataReportId ||
        report[1] < StampBytes) {
        return;
    }
    const std::int64_t now = NowNs();
    std::memcpy(report.data() + wire::FragmentOffset, &now, StampBytes);
    std::int64_t none = 0;
    firstSendNs.compare_exchange_strong(none, now);
}

Bytes Message(std::uint64_t sequence, std::size_t length) {
    Bytes message(length, 'x');
    std::memcpy(message.data() + StampBytes, &sequence, sizeof sequence);
    return message;
}

std::vector<Bytes> Messages(std::uint64_t first, int count, std::size_t length) {
    std::vector<Bytes> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) messages.push_back(Message(first + static_cast<std::uint64_t>(i), length));
    return messages;
}

// What one host received in a run. Written by one thread at a time (the
// dispatcher or the bare reader); read by the main thread through `count`.
struct Receipts {
    std::vector<std::int64_t> latencyNs;
    std::vector<std::uint64_t> sequence;
    std::size_t messageLength = 0;
    std::atomic<std::size_t> count{0};  // whole messages
    // Messages the receive time-out cut: the head, incomplete, and the
    // rest, which arrives as a message of its own.
    std::atomic<std::size_t> incomplete{0};
    std::atomic<std::size_t> tails{0};
    std::atomic<std::int64_t> lastNs{0};
    std::int64_t callbackCostNs = 0;

    void Reset(std::size_t capacity, std::size_t length, std::int64_t costNs = 0) {
        latencyNs.assign(capacity, 0);
        sequence.assign(capacity, 0);
        messageLength = length;
        count = 0;
        incomplete = 0;
        tails = 0;
        lastNs = 0;
        callbackCostNs = costNs;
        firstSendNs = 0;
    }

    void Take(const std::uint8_t* message, std::size_t length, bool complete) {
        const std::int64_t now = NowNs();
        const std::size_t index = count.load(std::memory_order_relaxed);
        if (!complete) {
            ++incomplete;
        } else if (length != messageLength) {
            ++tails;
        } else if (index < latencyNs.size()) {
            std::int64_t stamp;
            std::memcpy(&stamp, message, StampBytes);
            std::memcpy(&sequence[index], message + StampBytes, sizeof(std::uint64_t));
            latencyNs[index] = now - stamp;
            count.store(index + 1, std::memory_order_release);
        }
        lastNs.store(now, std::memory_order_release);
        if (callbackCostNs > 0) SleepUntilNs(now + callbackCostNs);
    }

    // Waits until `expected` arrived or nothing came for `quiet`.
    void Await(std::size_t expected, std::chrono::milliseconds quiet) const {
        std::size_t seen = count.load(std::memory_order_acquire);
        auto lastChange = std::chrono::steady_clock::now();
        while (seen < expected && std::chrono::steady_clock::now() - lastChange < quiet) {
            std::this_thread::sleep_for(2ms);
            const std::size_t now = count.load(std::memory_order_acquire);
            if (now != seen) {
                seen = now;
                lastChange = std::chrono::steady_clock::now();
            }
        }
    }

    std::size_t Received() const { return std::min(count.load(std::memory_order_acquire), latencyNs.size()); }

    // True when every message came after the ones before it.
    bool InOrder() const {
        const std::size_t n = Received();
        for (std::size_t i = 1; i < n; ++i) {
            if (sequence[i] <= sequence[i - 1]) return false;
        }
        return true;
    }
};

Receipts receipts;

int OnMessage(const char* data, int length, unsigned char status) {
    receipts.Take(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length),
                  status == SCANWIRE_MESSAGE_COMPLETE);
    return 0;
}

struct Percentiles {
    double p50, p99, max;  // µs
};

Percentiles LatencyOf(const Receipts& r) {
    std::vector<std::int64_t> sorted(r.latencyNs.begin(), r.latencyNs.begin() + static_cast<std::ptrdiff_t>(r.Received()));
    if (sorted.empty()) return {0, 0, 0};
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
        return Microseconds(sorted[index]);
    };
    return {at(0.5), at(0.99), Microseconds(sorted.back())};
}

// The scanner every run talks to, and the scanner's view of its hosts.
class ScannerRig {
public:
    ScannerRig() {
        sim::VirtualScannerOptions options;
        // IDs of the benchmark's own, so that no other scanner is found.
        options.vendorId = 0xBE4C;
        options.productId = static_cast<unsigned>(::getpid()) & 0xFFFF;
        options.hooks.beforeSend = StampReport;
        ids_ = {options.vendorId, options.productId};
        scanner_ = std::make_unique<sim::VirtualScanner>(options, [this](const std::string& line) { Event(line); });
    }

    sim::VirtualScanner& scanner() { return *scanner_; }
    unsigned vid() const { return ids_[0]; }
    unsigned pid() const { return ids_[1]; }

    void Send(const std::vector<Bytes>& messages) {
        const std::string error = scanner_->SendMessages(messages);
        if (!error.empty()) throw std::runtime_error("scanner: " + error);
    }

    int Closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Until the scanner has seen `count` hosts leave, so the next finds the
    // seat free.
    void AwaitClosed(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return closed_ >= count; });
    }

private:
    void Event(const std::string& line) {
        if (line != "closed") return;
        std::lock_guard lock(mutex_);
        ++closed_;
        changed_.notify_all();
    }

    std::array<unsigned, 2> ids_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    int closed_ = 0;
    std::unique_ptr<sim::VirtualScanner> scanner_;
};

// The floor: a host that reads the socket and polls it when empty, keeping
// of each message only its head and length, stamping on receipt.
class BareReader {
public:
    explicit BareReader(sim::Host host) : host_(std::move(host)) {
        thread_ = std::thread([this] { Read(); });
    }
    ~BareReader() {
        stop_ = true;
        thread_.join();
    }

private:
    void Read() {
        std::array<std::uint8_t, 256> report;
        std::array<std::uint8_t, HeadBytes> head{};
        std::size_t headLength = 0;
        std::size_t messageLength = 0;
        while (!stop_) {
            // Read while there is something to read; wait only when empty.
            const ssize_t got = ::recv(host_.socket.get(), report.data(), report.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd ready{host_.socket.get(), POLLIN, 0};
                ::poll(&ready, 1, 20);
                continue;
            }
            if (got <= 0) return;
            if (static_cast<std::size_t>(got) != ReportLength || report[0] != wire::ScanDataReportId) continue;
            const std::size_t n = std::min<std::size_t>(report[1], FullFragment);
            const std::size_t take = std::min(n, HeadBytes - headLength);
            std::memcpy(head.data() + headLength, report.data() + wire::FragmentOffset, take);
            headLength += take;
            messageLength += n;
            if (report[ReportLength - 1] == 0) {
                receipts.Take(head.data(), messageLength, true);
                headLength = 0;
                messageLength = 0;
            }
        }
    }

    sim::Host host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

enum class Side { Library, Bare };

// One host connected for one run; disconnected, and seen to leave by the
// scanner, when it ends.
class Connection {
public:
    Connection(ScannerRig& rig, Side side) : rig_(rig), closedBefore_(rig.Closed()) {
        if (side == Side::Library) {
            if (!OpenDevice(static_cast<int>(rig.vid()), static_cast<int>(rig.pid()))) {
                throw std::runtime_error("OpenDevice failed");
            }
            SetCallback(OnMessage);
            library_ = true;
        } else {
            auto host = sim::OpenHost(rig.scanner().Path());
            if (!host.socket) throw std::runtime_error("the bare reader cannot connect");
            reader_.emplace(std::move(host));
        }
    }
    ~Connection() {
        if (library_) CloseDevice();
        reader_.reset();
        rig_.AwaitClosed(closedBefore_ + 1);
    }

private:
    ScannerRig& rig_;
    const int closedBefore_;
    bool library_ = false;
    std::optional<BareReader> reader_;
};

const char* SideName(Side side) { return side == Side::Library ? "Scanwire" : "bare reader"; }

void Progress(const std::string& what, Side side) { std::cerr << "  " << what << ": " << SideName(side) << "\n"; }

// Single-report messages at `rate` per second for LatencyRun.
struct Latency {
    Percentiles percentiles;
    std::size_t received;
    double sentPerSecond;  // the pace kept, which a busy machine may miss
};

Latency PacedLatency(ScannerRig& rig, Side side, int rate) {
    const StampingOn stamped;
    Progress("latency at " + std::to_string(rate) + " msg/s", side);
    const auto count = static_cast<std::size_t>(rate * std::chrono::duration_cast<std::chrono::seconds>(LatencyRun).count());
    receipts.Reset(count, ScanLength);
    double sentPerSecond = 0;
    {
        Connection connection(rig, side);
        const std::int64_t period = 1'000'000'000LL / rate;
        const std::int64_t start = NowNs() + 10'000'000;
        for (std::size_t i = 0; i < count; ++i) {
            SleepUntilNs(start + static_cast<std::int64_t>(i) * period);
            rig.Send({Message(i, ScanLength)});
        }
        sentPerSecond = static_cast<double>(count - 1) * 1e9 / static_cast<double>(NowNs() - start);
        receipts.Await(count, 1000ms);
    }
    return {LatencyOf(receipts), receipts.Received(), sentPerSecond};
}

struct Throughput {
    std::size_t delivered;  // whole
    std::size_t cut;        // cut by the receive time-out
    double perSecond;
    bool inOrder;
};

Throughput Blast(ScannerRig& rig, Side side, int reportsPerMessage) {
    const StampingOn stamped;
    Progress(std::to_string(ThroughputMessages) + " messages of " + std::to_string(reportsPerMessage) +
                 (reportsPerMessage == 1 ? " report" : " reports"),
             side);
    const std::size_t length = FullFragment * static_cast<std::size_t>(reportsPerMessage - 1) + ScanLength;
    const auto messages = Messages(0, ThroughputMessages, length);
    receipts.Reset(ThroughputMessages, length);
    {
        Connection connection(rig, side);
        rig.Send(messages);
        receipts.Await(ThroughputMessages, 1000ms);
    }
    const std::size_t delivered = receipts.Received();
    const double seconds = static_cast<double>(receipts.lastNs - firstSendNs) / 1e9;
    return {delivered, receipts.incomplete, seconds > 0 ? static_cast<double>(delivered) / seconds : 0,
            receipts.InOrder()};
}

// The median of the rounds' figures: a round that other processes on the
// machine disturbed counts once.
template <typename Round, typename Value>
double MedianOf(const std::vector<Round>& rounds, Value value) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(value(round));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Scanwire and the bare reader take turns, Rounds times each.
template <typename Run>
auto Alternate(Run run) {
    std::array<std::vector<decltype(run(Side::Library))>, 2> results;
    for (int round = 0; round < Rounds; ++round) {
        results[0].push_back(run(Side::Library));
        results[1].push_back(run(Side::Bare));
    }
    return results;
}

void AddLatency(Table& table, ScannerRig& rig, int rate) {
    const auto [library, bare] = Alternate([&](Side side) { return PacedLatency(rig, side, rate); });
    const auto received = [](const std::vector<Latency>& rounds) {
        std::size_t sum = 0;
        for (const Latency& l : rounds) sum += l.received;
        return std::to_string(sum);
    };
    const auto sent = static_cast<std::size_t>(Rounds * rate) *
                      static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(LatencyRun).count());
    const auto p50 = [](const Latency& l) { return l.percentiles.p50; };
    const auto p99 = [](const Latency& l) { return l.percentiles.p99; };
    const auto max = [](const std::vector<Latency>& rounds) {
        double worst = 0;
        for (const Latency& l : rounds) worst = std::max(worst, l.percentiles.max);
        return worst;
    };
    const auto pace = [](const Latency& l) { return l.sentPerSecond; };
    const std::string load = " at " + std::to_string(rate) + " msg/s";
    table.Add({"latency report→callback p50" + load, MedianOf(library, p50), MedianOf(bare, p50), "µs",
               "bare reader on the same socket; median of " + std::to_string(Rounds) + " rounds; received " +
                   received(library) + " (bare " + received(bare) + ") of " + std::to_string(sent) +
                   "; pace kept " + std::to_string(static_cast<int>(MedianOf(library, pace))) + " (bare " +
                   std::to_string(static_cast<int>(MedianOf(bare, pace))) + ") msg/s"});
    table.Add({"latency report→callback p99" + load, MedianOf(library, p99), MedianOf(bare, p99), "µs",
               "bare reader; median of the rounds"});
    table.Add({"latency report→callback max" + load, max(library), max(bare), "µs", "bare reader; worst of the rounds"});
}

void AddThroughput(Table& table, ScannerRig& rig, int reportsPerMessage) {
    const auto [library, bare] = Alternate([&](Side side) { return Blast(rig, side, reportsPerMessage); });
    const std::string kind = std::to_string(reportsPerMessage) + "-report messages";
    const auto counts = [](const std::vector<Throughput>& rounds) {
        std::size_t delivered = 0, cut = 0;
        bool inOrder = true;
        for (const Throughput& t : rounds) {
            delivered += t.delivered;
            cut += t.cut;
            inOrder = inOrder && t.inOrder;
        }
        const std::size_t sent = rounds.size() * ThroughputMessages;
        return "delivered " + std::to_string(delivered) +
               (cut ? ", cut by the receive time-out " + std::to_string(cut) : "") + ", dropped " +
               std::to_string(sent - delivered - cut) + (inOrder ? ", in order" : ", OUT OF ORDER");
    };
    const auto rate = [](const Throughput& t) { return t.perSecond; };
    table.Add({"throughput, " + std::to_string(ThroughputMessages) + " " + kind + " at full speed",
               MedianOf(library, rate), MedianOf(bare, rate), "msg/s",
               "bare reader; median of " + std::to_string(Rounds) + " rounds; of " +
                   std::to_string(Rounds * ThroughputMessages) + " sent: Scanwire " + counts(library) +
                   "; bare reader " + counts(bare)});
}

// A callback that takes `cost` per message under a burst: how far the ring
// carries the host before it drops, and whether delivery resumes in order.
void AddSlowHost(Table& table, ScannerRig& rig, std::chrono::milliseconds cost) {
    const StampingOn stamped;
    Progress("slow host, " + std::to_string(cost.count()) + " ms per callback", Side::Library);
    const std::int64_t costNs = std::chrono::duration_cast<std::chrono::nanoseconds>(cost).count();
    receipts.Reset(SlowHostBurst + ResumedMessages, FullFragment, costNs);
    std::size_t burstDelivered = 0;
    {
        Connection connection(rig, Side::Library);
        rig.Send(Messages(0, SlowHostBurst, FullFragment));
        receipts.Await(SlowHostBurst, cost * 5 + 500ms);
        burstDelivered = receipts.Received();
        // Then a pace the host keeps up with.
        for (int i = 0; i < ResumedMessages; ++i) {
            rig.Send({Message(SlowHostBurst + static_cast<std::uint64_t>(i), FullFragment)});
            std::this_thread::sleep_for(cost * 2);
        }
        receipts.Await(burstDelivered + ResumedMessages, cost * 5 + 500ms);
    }
    std::size_t before = 0;  // messages delivered before the first one lost
    while (before < burstDelivered && receipts.sequence[before] == before) ++before;
    std::size_t resumed = 0;
    for (std::size_t i = burstDelivered; i < receipts.Received(); ++i) {
        resumed += receipts.sequence[i] >= static_cast<std::uint64_t>(SlowHostBurst) ? 1 : 0;
    }
    const double ringHolds = std::floor(static_cast<double>(DataAreaBytes) / FullFragment);
    table.Add({"slow host " + std::to_string(cost.count()) + " ms/callback: messages before the first drop",
               static_cast<double>(before), ringHolds, "msg",
               "floor: what 64 KiB holds of " + std::to_string(FullFragment) + "-byte messages; burst of " +
                   std::to_string(SlowHostBurst) + " at full speed: delivered " + std::to_string(burstDelivered) +
                   ", dropped " + std::to_string(SlowHostBurst - burstDelivered) + "; then " +
                   std::to_string(resumed) + "/" + std::to_string(ResumedMessages) + " paced messages delivered" +
                   (receipts.InOrder() ? ", all in order" : ", OUT OF ORDER")});
}

struct Usage {
    std::int64_t cpuNs;
    long switches;
};

Usage UsageNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1000LL; };
    return {ns(usage.ru_utime) + ns(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

// What the process spends over IdleRun, per second: CPU ms and wake-ups.
std::pair<double, double> IdleCost() {
    std::this_thread::sleep_for(200ms);
    const Usage before = UsageNow();
    std::this_thread::sleep_for(IdleRun);
    const Usage after = UsageNow();
    const double seconds = std::chrono::duration<double>(IdleRun).count();
    return {Milliseconds(after.cpuNs - before.cpuNs) / seconds, static_cast<double>(after.switches - before.switches) / seconds};
}

void AddIdle(Table& table, ScannerRig& rig) {
    Progress("idle for " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(IdleRun).count()) + " s, open",
             Side::Library);
    std::pair<double, double> open;
    {
        Connection connection(rig, Side::Library);
        open = IdleCost();
    }
    std::cerr << "  idle, closed\n";
    const auto closed = IdleCost();
    table.Add({"idle, device open and silent: CPU time", open.first, closed.first, "ms/s",
               "the same process with the device closed"});
    table.Add({"idle, device open and silent: wake-ups", open.second, closed.second, "/s",
               "the same, device closed; voluntary + involuntary context switches (getrusage)"});
}

struct Spread {
    double median, max;  // ms
};

Spread SpreadOf(std::vector<std::int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    return {Milliseconds(ns[ns.size() / 2]), Milliseconds(ns.back())};
}

template <typename Step>
Spread Timed(int rounds, Step step) {
    std::vector<std::int64_t> ns;
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t start = NowNs();
        step();
        ns.push_back(NowNs() - start);
    }
    return SpreadOf(std::move(ns));
}

std::string MaxNote(const Spread& library, const Spread& bare) {
    char text[96];
    std::snprintf(text, sizeof text, "max %.3g ms (floor %.3g ms)", library.max, bare.max);
    return text;
}

sim::Host OpenBareHost(ScannerRig& rig) {
    auto host = sim::OpenHost(rig.scanner().Path());
    if (!host.socket) throw std::runtime_error("the bare host cannot connect");
    return host;
}

void CloseBareHost(ScannerRig& rig, sim::Host& host) {
    const int closed = rig.Closed();
    host = {};
    rig.AwaitClosed(closed + 1);
}

void AddLifecycle(Table& table, ScannerRig& rig) {
    Progress("OpenDevice and CloseDevice", Side::Library);
    std::vector<std::int64_t> opens, closes;
    for (int i = 0; i < LifecycleRounds; ++i) {
        const int closed = rig.Closed();
        std::int64_t start = NowNs();
        if (!OpenDevice(static_cast<int>(rig.vid()), static_cast<int>(rig.pid()))) {
            throw std::runtime_error("OpenDevice failed");
        }
        opens.push_back(NowNs() - start);
        start = NowNs();
        CloseDevice();
        closes.push_back(NowNs() - start);
        rig.AwaitClosed(closed + 1);
    }
    Progress("connect and hang up", Side::Bare);
    std::vector<std::int64_t> bareOpens, bareCloses;
    for (int i = 0; i < LifecycleRounds; ++i) {
        const int closed = rig.Closed();
        std::int64_t start = NowNs();
        sim::Host host = OpenBareHost(rig);
        bareOpens.push_back(NowNs() - start);
        start = NowNs();
        host = {};
        bareCloses.push_back(NowNs() - start);
        rig.AwaitClosed(closed + 1);
    }
    const Spread open = SpreadOf(opens), close = SpreadOf(closes);
    const Spread bareOpen = SpreadOf(bareOpens), bareClose = SpreadOf(bareCloses);
    const double drainMs = static_cast<double>(DrainReadLimit.count());
    table.Add({"OpenDevice, median of " + std::to_string(LifecycleRounds), open.median, bareOpen.median + drainMs, "ms",
               "bare connect + hello, plus the 100 ms drain by design; " +
                   MaxNote(open, {bareOpen.median + drainMs, bareOpen.max + drainMs})});
    table.Add({"CloseDevice, median of " + std::to_string(LifecycleRounds), close.median, bareClose.median, "ms",
               "bare hang-up (closing two sockets); " + MaxNote(close, bareClose)});
}

// The command report a bare host writes: ID, count, 0xFF, payload, zero
// fill, continuation mark last.
bool BareWrite(const sim::Host& host, std::span<const std::uint8_t> data) {
    constexpr std::size_t payload = ReportLength - 4;
    for (std::size_t offset = 0; offset < data.size(); offset += payload) {
        const std::size_t n = std::min(payload, data.size() - offset);
        std::array<std::uint8_t, ReportLength> report{};
        report[0] = wire::CommandReportId;
        report[1] = static_cast<std::uint8_t>(n);
        report[2] = 0xFF;
        std::memcpy(report.data() + 3, data.data() + offset, n);
        report.back() = offset + n < data.size() ? 1 : 0;
        std::uint32_t ack = 0;
        if (::send(host.channel.get(), report.data(), report.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(report.size()) ||
            ::recv(host.channel.get(), &ack, sizeof ack, 0) != sizeof ack || ack != report.size()) {
            return false;
        }
    }
    return true;
}

// Reads input reports until a message's last fragment.
bool BareReadMessage(const sim::Host& host) {
    std::array<std::uint8_t, 256> report;
    for (;;) {
        const ssize_t got = ::recv(host.socket.get(), report.data(), report.size(), 0);
        if (got <= 0) return false;
        if (static_cast<std::size_t>(got) == ReportLength && report[ReportLength - 1] == 0) return true;
    }
}

void AddSerialNumber(Table& table, ScannerRig& rig) {
    Progress("GetDeviceSn", Side::Library);
    Spread library;
    {
        Connection connection(rig, Side::Library);
        library = Timed(SerialRounds, [] {
            char sn[16];
            int length = 0;
            if (!GetDeviceSn(sn, &length) || length != 16 ||
                std::memcmp(sn, sim::DefaultSerial.data(), sim::DefaultSerial.size()) != 0) {
                throw std::runtime_error("GetDeviceSn failed");
            }
        });
    }
    Progress("serial-number request and answer", Side::Bare);
    sim::Host host = OpenBareHost(rig);
    std::array<std::uint8_t, SnRequestRoom> request;
    const std::size_t requestLength = BuildSnRequest(request);
    const Spread bare = Timed(SerialRounds, [&] {
        if (!BareWrite(host, std::span(request).first(requestLength)) || !BareReadMessage(host)) {
            throw std::runtime_error("the bare serial-number exchange failed");
        }
    });
    CloseBareHost(rig, host);
    table.Add({"GetDeviceSn round trip, median of " + std::to_string(SerialRounds), library.median, bare.median, "ms",
               "bare request report + ack + answer read; " + MaxNote(library, bare)});
}

void AddWrite(Table& table, ScannerRig& rig) {
    Progress("WriteUsb of " + std::to_string(WriteLength) + " bytes", Side::Library);
    const Bytes data(WriteLength, 0x5A);
    Spread library;
    {
        Connection connection(rig, Side::Library);
        library = Timed(WriteRounds, [&] {
            if (!WriteUsb(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()))) {
                throw std::runtime_error("WriteUsb failed");
            }
        });
    }
    Progress("the same reports, each awaiting its ack", Side::Bare);
    sim::Host host = OpenBareHost(rig);
    const Spread bare = Timed(WriteRounds, [&] {
        if (!BareWrite(host, data)) throw std::runtime_error("the bare write failed");
    });
    CloseBareHost(rig, host);
    table.Add({"WriteUsb of " + std::to_string(WriteLength) + " bytes (137 reports), median of " +
                   std::to_string(WriteRounds),
               library.median, bare.median, "ms", "bare writes of the same reports, each awaiting its ack; " + MaxNote(library, bare)});
}

// The test bench runs in a process of its own (it links the shared library)
// and prints its rows tab-separated: name, value, floor, unit, note.
void AddScanbench(Table& table, const std::string& program) {
    const std::string name = "Scanbench under 1000 scans/s for 10 s";
    if (program.empty()) {
        table.Add({name, std::nullopt, std::nullopt, "", "not measured: no --scanbench program given"});
        return;
    }
    Progress("Scanbench's dialog under a stream of scans (20 s)", Side::Library);
    std::unique_ptr<FILE, int (*)(FILE*)> rows(::popen(program.c_str(), "r"), ::pclose);
    if (rows == nullptr) throw std::runtime_error("cannot start " + program);
    char line[1024];
    while (std::fgets(line, sizeof line, rows.get()) != nullptr) {
        std::istringstream fields(line);
        std::string figure, value, floor, unit, note;
        std::getline(fields, figure, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, floor, '\t');
        std::getline(fields, unit, '\t');
        std::getline(fields, note, '\n');
        table.Add({figure, std::stod(value), std::stod(floor), unit, note});
    }
}

}  // namespace

void RunEndToEnd(Table& table, const std::string& scanbenchProgram) {
    std::cerr << "end to end:\n";
    ScannerRig rig;
    AddLatency(table, rig, 1000);
    AddLatency(table, rig, 8000);
    AddThroughput(table, rig, 1);
    AddThroughput(table, rig, 3);
    AddSlowHost(table, rig, 1ms);
    AddSlowHost(table, rig, 20ms);
    AddIdle(table, rig);
    AddLifecycle(table, rig);
    AddSerialNumber(table, rig);
    AddWrite(table, rig);
    AddScanbench(table, scanbenchProgram);
}

}  // namespace scanwire::bench
