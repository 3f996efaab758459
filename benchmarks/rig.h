// What every end-to-end figure shares: the scanner the runs talk to, the
// stamps in its reports, what a host received, the bare host beside the
// library, and the way rounds alternate and are summed up.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "bare_host.h"
#include "scanner_ids.h"
#include "scanwire/scanwire.h"
#include "virtual_scanner.h"
#include "wire/scan_data_report.h"

namespace scanwire::bench {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Every measured message starts with the time its report went out and its
// sequence number, 8 bytes each, native order.
inline constexpr std::size_t StampBytes = 8;
inline constexpr std::size_t HeadBytes = 16;
inline constexpr std::size_t ScanLength = 32;  // one report
inline constexpr std::size_t ReportLength = 64;
inline constexpr std::size_t FullFragment = ReportLength - wire::ScanDataFraming;  // 56

inline constexpr int ThroughputMessages = 200000;
inline constexpr auto LatencyRun = 2s;
// Rounds of each streaming figure, Scanwire and the bare reader in turn.
inline constexpr int Rounds = 3;
inline constexpr auto IdleRun = 10s;
inline constexpr int SlowHostBurst = 5000;
inline constexpr int ResumedMessages = 20;
inline constexpr int LifecycleRounds = 10;
inline constexpr int SerialRounds = 20;
inline constexpr std::size_t WriteLength = 8192;
inline constexpr int WriteRounds = 10;

std::int64_t NowNs();
void SleepUntilNs(std::int64_t deadline);
inline double Microseconds(std::int64_t ns) { return static_cast<double>(ns) / 1e3; }
inline double Milliseconds(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// The first send of a run, for throughput.
extern std::atomic<std::int64_t> firstSendNs;
// Only the streaming runs stamp: a serial-number answer must go out as it is.
extern std::atomic<bool> stamping;

struct StampingOn {
    StampingOn() { stamping = true; }
    ~StampingOn() { stamping = false; }
    StampingOn(const StampingOn&) = delete;
    StampingOn& operator=(const StampingOn&) = delete;
};

// Writes the time of sending into a scan-data report's first 8 data bytes.
void StampReport(std::span<std::uint8_t> report);

Bytes Message(std::uint64_t sequence, std::size_t length);
std::vector<Bytes> Messages(std::uint64_t first, int count, std::size_t length);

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

extern Receipts receipts;

// The callback of the library's runs: into `receipts`.
int OnMessage(const char* data, int length, unsigned char status);

struct Percentiles {
    double p50, p99, max;  // µs
};

Percentiles LatencyOf(const Receipts& r);

// The scanner every run talks to, and the scanner's view of its hosts.
class ScannerRig {
public:
    ScannerRig() {
        sim::VirtualScannerOptions options;
        // IDs of the benchmark's own, so that no other scanner is found.
        const auto ids = testing::UniqueIds();
        options.vendorId = ids.vid;
        options.productId = ids.pid;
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
    explicit BareReader(testing::BareHost host);
    ~BareReader();

private:
    void Read();

    testing::BareHost host_;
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
            auto host = testing::OpenBareHost(rig.scanner().Path());
            if (!host.output) throw std::runtime_error("the bare reader cannot connect");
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

void Progress(const std::string& what, Side side);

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

struct Spread {
    double median, max;  // ms
};

Spread SpreadOf(std::vector<std::int64_t> ns);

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

std::string MaxNote(const Spread& library, const Spread& bare);

testing::BareHost OpenBareHost(ScannerRig& rig);
void CloseBareHost(ScannerRig& rig, testing::BareHost& host);

// The rows of each kind of figure.
void AddLatency(Table& table, ScannerRig& rig, int rate);
void AddThroughput(Table& table, ScannerRig& rig, int reportsPerMessage);
void AddSlowHost(Table& table, ScannerRig& rig, std::chrono::milliseconds cost);
void AddTimeOutPrecision(Table& table, ScannerRig& rig);
void AddIdle(Table& table, ScannerRig& rig);
void AddLifecycle(Table& table, ScannerRig& rig);
void AddUnplug(Table& table, ScannerRig& rig);
void AddBusyReturn(Table& table, ScannerRig& rig);
void AddSerialNumber(Table& table, ScannerRig& rig);
void AddWrite(Table& table, ScannerRig& rig);
// Through the scanner API, with virtual scanners of its own.
void AddManyScanners(Table& table);

}  // namespace scanwire::bench
