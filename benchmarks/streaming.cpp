// Messages streaming in: latency at a steady pace, throughput at full
// speed, a slow host under a burst, and how late a cut message comes.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "core/limits.h"
#include "hex.h"
#include "scanwire/scanwire.h"

#include "rig.h"

namespace scanwire::bench {

namespace {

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

}  // namespace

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

// A message whose next fragment never comes, at the default 100 ms
// receive time-out: how long after the time-out its head reaches the
// callback, incomplete. The floor is how late the machine's own timer
// wakes a thread sleeping to an absolute deadline 100 ms away.
namespace {

constexpr int TimeOutRounds = 40;
constexpr std::int64_t TimeOutNs = 100'000'000;

std::mutex cutMutex;
std::condition_variable cutArrived;
std::vector<std::int64_t> cutLateness;

int OnCutMessage(const char* data, int length, unsigned char status) {
    const std::int64_t now = NowNs();
    if (status != SCANWIRE_MESSAGE_INCOMPLETE || static_cast<std::size_t>(length) < StampBytes) return 0;
    std::int64_t stamp;
    std::memcpy(&stamp, data, StampBytes);
    {
        std::lock_guard lock(cutMutex);
        cutLateness.push_back(now - stamp - TimeOutNs);
    }
    cutArrived.notify_all();
    return 0;
}

struct Lateness {
    double p50, p99, earliest;  // µs
};

Lateness LatenessOf(std::vector<std::int64_t> ns) {
    if (ns.empty()) return {0, 0, 0};
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) { return Microseconds(ns[static_cast<std::size_t>(q * static_cast<double>(ns.size() - 1) + 0.5)]); };
    return {at(0.5), at(0.99), Microseconds(ns.front())};
}

}  // namespace

void AddTimeOutPrecision(Table& table, ScannerRig& rig) {
    const StampingOn stamped;
    Progress("receive time-out precision, " + std::to_string(TimeOutRounds) + " cut messages", Side::Library);
    std::array<std::uint8_t, ReportLength> head;
    const Bytes fragment = Message(0, HeadBytes);
    wire::BuildScanDataReport(head, fragment, wire::ContinuationFlag::MoreFollow);
    const std::string command = "report " + sim::ToHex(head);
    {
        std::lock_guard lock(cutMutex);
        cutLateness.clear();
    }
    {
        Connection connection(rig, Side::Library);
        SetCallback(OnCutMessage);
        for (int round = 0; round < TimeOutRounds; ++round) {
            const std::string error = rig.scanner().Execute(command);
            if (!error.empty()) throw std::runtime_error("scanner: " + error);
            std::unique_lock lock(cutMutex);
            cutArrived.wait_for(lock, 2s, [&] { return cutLateness.size() > static_cast<std::size_t>(round); });
            lock.unlock();
            std::this_thread::sleep_for(5ms);  // apart from the previous message's tail
        }
    }
    std::vector<std::int64_t> floor;
    for (int round = 0; round < TimeOutRounds; ++round) {
        const std::int64_t deadline = NowNs() + TimeOutNs;
        SleepUntilNs(deadline);
        floor.push_back(NowNs() - deadline);
    }
    const Lateness library = LatenessOf(cutLateness), timer = LatenessOf(std::move(floor));
    const std::string note = std::to_string(cutLateness.size()) + " of " + std::to_string(TimeOutRounds) +
                             " cut; earliest " + std::to_string(static_cast<long>(library.earliest)) + " µs" +
                             (library.earliest < 0 ? " (EARLY)" : "") + "; floor: a thread sleeping to a deadline";
    table.Add({"receive time-out 100 ms: late by, p50", library.p50, timer.p50, "µs", note});
    table.Add({"receive time-out 100 ms: late by, p99", library.p99, timer.p99, "µs", "the same rounds"});
}

}  // namespace scanwire::bench
