// An open device with nothing to do, opening and closing, and a scanner
// unplugged and plugged back while the library keeps it open.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <stdexcept>

#include "core/limits.h"
#include "scanwire/scanwire.h"

#include "rig.h"

namespace scanwire::bench {

namespace {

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

// Until the library has taken the scanner up again: the calls that need it
// fail at once while it is gone, and during the drain.
void AwaitTakenUp() {
    const std::int64_t deadline = NowNs() + 10'000'000'000LL;
    while (!ConnectStaus()) {
        if (NowNs() > deadline) throw std::runtime_error("the scanner was not taken up again within 10 s");
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace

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
        testing::BareHost host = OpenBareHost(rig);
        bareOpens.push_back(NowNs() - start);
        start = NowNs();
        host = {};
        bareCloses.push_back(NowNs() - start);
        rig.AwaitClosed(closed + 1);
    }
    const Spread open = SpreadOf(opens), close = SpreadOf(closes);
    const Spread bareOpen = SpreadOf(bareOpens), bareClose = SpreadOf(bareCloses);
    const double gapMs = static_cast<double>(DrainGapLimit.count());
    table.Add({"OpenDevice, median of " + std::to_string(LifecycleRounds), open.median, bareOpen.median + gapMs, "ms",
               "bare connect + hello, plus the 10 ms gap that ends the drain; " +
                   MaxNote(open, {bareOpen.median + gapMs, bareOpen.max + gapMs})});
    table.Add({"CloseDevice, median of " + std::to_string(LifecycleRounds), close.median, bareClose.median, "ms",
               "bare hang-up (closing two sockets); " + MaxNote(close, bareClose)});
}

void AddUnplug(Table& table, ScannerRig& rig) {
    Progress("unplugged for " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(IdleRun).count()) +
                 " s, then plugged back " + std::to_string(LifecycleRounds) + " times",
             Side::Library);
    const int closedBefore = rig.Closed();
    std::pair<double, double> gone;
    std::vector<std::int64_t> returns;
    {
        Connection connection(rig, Side::Library);
        int closed = closedBefore;
        for (int round = 0; round < LifecycleRounds; ++round) {
            rig.scanner().Execute("unplug");
            rig.AwaitClosed(++closed);
            if (round == 0) gone = IdleCost();
            receipts.Reset(1, ScanLength);
            const std::int64_t start = NowNs();
            rig.scanner().Execute("plug");
            AwaitTakenUp();
            rig.Send({Message(0, ScanLength)});
            receipts.Await(1, 2s);
            if (receipts.count == 0) throw std::runtime_error("no scan after the scanner came back");
            returns.push_back(receipts.lastNs - start);
        }
    }
    rig.AwaitClosed(closedBefore + LifecycleRounds + 1);
    std::cerr << "  idle, closed\n";
    const auto closed = IdleCost();
    table.Add({"unplugged, device kept open: wake-ups", gone.second, closed.second, "/s",
               "the same process with the device closed; the goal is at most 1"});
    const Spread back = SpreadOf(returns);
    const double gapMs = static_cast<double>(DrainGapLimit.count());
    table.Add({"plugged back: to the first scan delivered, median of " + std::to_string(LifecycleRounds), back.median,
               gapMs, "ms", "the 10 ms gap that ends the drain of what it held; " + MaxNote(back, {gapMs, gapMs})});
}

void AddBusyReturn(Table& table, ScannerRig& rig) {
    constexpr auto Pace = 20ms;
    constexpr auto Scanning = 600ms;
    Progress("plugged back while scanning every 20 ms, " + std::to_string(LifecycleRounds) + " times", Side::Library);
    std::vector<std::int64_t> firsts;
    std::vector<double> lost;
    {
        Connection connection(rig, Side::Library);
        int closed = rig.Closed();
        for (int round = 0; round < LifecycleRounds; ++round) {
            rig.scanner().Execute("unplug");
            rig.AwaitClosed(++closed);
            receipts.Reset(1000, ScanLength);
            // Scans carried out while plugged, by sequence; refused ones are not.
            std::vector<std::uint64_t> carried;
            std::atomic<bool> stop{false};
            std::thread scanning([&] {
                for (std::uint64_t sequence = 0; !stop; ++sequence) {
                    if (rig.scanner().SendMessages({Message(sequence, ScanLength)}).empty())
                        carried.push_back(sequence);
                    std::this_thread::sleep_for(Pace);
                }
            });
            std::this_thread::sleep_for(100ms);
            const std::int64_t plugged = NowNs();
            rig.scanner().Execute("plug");
            std::int64_t first = 0;
            while (NowNs() - plugged < 2'000'000'000LL && first == 0) {
                if (receipts.count.load(std::memory_order_acquire) > 0)
                    first = receipts.lastNs.load(std::memory_order_acquire);
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(Scanning);
            stop = true;
            scanning.join();
            receipts.Await(carried.size(), 300ms);
            if (first == 0) throw std::runtime_error("no fresh scan after the scanner came back while scanning");
            firsts.push_back(first - plugged);
            // Every scan carried out after the plug: those held before the
            // host was back are the drain's, the rest must all arrive.
            const std::size_t got = receipts.Received();
            const auto arrived = [&](std::uint64_t sequence) {
                return std::find(receipts.sequence.begin(),
                                 receipts.sequence.begin() + static_cast<std::ptrdiff_t>(got),
                                 sequence) != receipts.sequence.begin() + static_cast<std::ptrdiff_t>(got);
            };
            lost.push_back(static_cast<double>(
                std::count_if(carried.begin(), carried.end(), [&](std::uint64_t s) { return !arrived(s); })));
        }
    }
    const Spread first = SpreadOf(firsts);
    const double drainMs = static_cast<double>(DrainLimit.count());
    table.Add({"plugged back while scanning every 20 ms: to the first fresh scan, median of " +
                   std::to_string(LifecycleRounds),
               first.median, drainMs + 20, "ms",
               "the drain's 100 ms limit and one scan's pace; " + MaxNote(first, {drainMs + 20, drainMs + 20})});
    std::sort(lost.begin(), lost.end());
    table.Add(
        {"plugged back while scanning every 20 ms: scans lost of ~" +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Scanning).count() / Pace.count()) +
             ", median",
         lost[lost.size() / 2], drainMs / static_cast<double>(Pace.count()), "",
         "at most those the drain's limit spans (held for the host while it was away); most " +
             std::to_string(static_cast<int>(lost.back()))});
}

}  // namespace scanwire::bench
