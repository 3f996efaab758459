// An open device with nothing to do, and opening and closing.
#include <sys/resource.h>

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
    const double drainMs = static_cast<double>(DrainReadLimit.count());
    table.Add({"OpenDevice, median of " + std::to_string(LifecycleRounds), open.median, bareOpen.median + drainMs, "ms",
               "bare connect + hello, plus the 100 ms drain by design; " +
                   MaxNote(open, {bareOpen.median + drainMs, bareOpen.max + drainMs})});
    table.Add({"CloseDevice, median of " + std::to_string(LifecycleRounds), close.median, bareClose.median, "ms",
               "bare hang-up (closing two sockets); " + MaxNote(close, bareClose)});
}

}  // namespace scanwire::bench
