// Several scanners through the scanner API in one process: each at a steady
// pace, its latency beside one scanner's alone in the same run; and the
// process's wake-ups with four open and silent, beside one.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scanner_ids.h"
#include "scanwire/scanwire_scanners.h"
#include "virtual_test_scanner.h"

#include "rig.h"

namespace scanwire::bench {

namespace {

// Each scan carries the time it was handed to its virtual scanner; the
// handler takes the difference on the API's clock.
struct Latencies {
    std::mutex mutex;
    std::vector<double> us;

    static void SWS_CALL Handler(void* context, const sws_event* event) {
        if (event->kind != SWS_EVENT_SCAN) return;
        const std::uint64_t now = sws_now_ns();
        const std::uint64_t sent = std::stoull(
            std::string(reinterpret_cast<const char*>(event->data), static_cast<std::size_t>(event->length)));
        auto& self = *static_cast<Latencies*>(context);
        const std::lock_guard lock(self.mutex);
        self.us.push_back(static_cast<double>(now - sent) / 1000.0);
    }
};

struct OpenFleet {
    explicit OpenFleet(int count) {
        for (int i = 0; i < count; ++i) {
            const auto ids = testing::UniqueIds(40 + static_cast<unsigned>(i));
            scanners.push_back(std::make_unique<testing::VirtualTestScanner>(ids));
            latencies.push_back(std::make_unique<Latencies>());
            sws_scanner handle = 0;
            if (sws_open_ids(static_cast<int>(ids.vid), static_cast<int>(ids.pid), Latencies::Handler,
                             latencies.back().get(), &handle) != SWS_OK) {
                throw std::runtime_error(std::string("sws_open_ids: ") + sws_last_failure());
            }
            handles.push_back(handle);
        }
    }
    ~OpenFleet() {
        for (const sws_scanner handle : handles) sws_close(handle);
    }
    std::vector<std::unique_ptr<testing::VirtualTestScanner>> scanners;
    std::vector<std::unique_ptr<Latencies>> latencies;
    std::vector<sws_scanner> handles;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Every scanner of the fleet at `rate` scans a second for LatencyRun.
void Paced(OpenFleet& fleet, int rate) {
    const auto count =
        static_cast<std::size_t>(rate * std::chrono::duration_cast<std::chrono::seconds>(LatencyRun).count());
    const std::int64_t period = 1'000'000'000LL / rate;
    const std::int64_t start = NowNs() + 10'000'000;
    for (std::size_t i = 0; i < count; ++i) {
        SleepUntilNs(start + static_cast<std::int64_t>(i) * period);
        for (auto& scanner : fleet.scanners) scanner->Execute("scan " + std::to_string(sws_now_ns()));
    }
    std::this_thread::sleep_for(500ms);
}

long SwitchesNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double IdleWakeUps() {
    std::this_thread::sleep_for(200ms);
    const long before = SwitchesNow();
    std::this_thread::sleep_for(IdleRun);
    return static_cast<double>(SwitchesNow() - before) / std::chrono::duration<double>(IdleRun).count();
}

}  // namespace

void AddManyScanners(Table& table) {
    constexpr int Rate = 1000;
    std::cerr << "  scanner API: one scanner at " << Rate << " scans/s\n";
    std::vector<double> alone;
    {
        OpenFleet one(1);
        Paced(one, Rate);
        alone = one.latencies[0]->us;
    }
    std::cerr << "  scanner API: four scanners at " << Rate << " scans/s each\n";
    auto four = std::make_unique<OpenFleet>(4);
    Paced(*four, Rate);
    const std::size_t expected =
        static_cast<std::size_t>(Rate * std::chrono::duration_cast<std::chrono::seconds>(LatencyRun).count());
    for (std::size_t s = 0; s < four->latencies.size(); ++s) {
        const std::lock_guard lock(four->latencies[s]->mutex);
        const auto& us = four->latencies[s]->us;
        const std::string name = "scanner API, 4 at 1000/s each: scanner " + std::to_string(s + 1);
        const std::string note = std::to_string(us.size()) + " of " + std::to_string(expected) +
                                 " delivered; floor: one scanner alone, same run, " + std::to_string(alone.size()) +
                                 " delivered";
        table.Add({name + " latency p50", Percentile(us, 0.50), Percentile(alone, 0.50), "µs", note});
        table.Add({name + " latency p99", Percentile(us, 0.99), Percentile(alone, 0.99), "µs", note});
    }
    std::cerr << "  scanner API: idle with four open\n";
    const double fourIdle = IdleWakeUps();
    four.reset();
    four = std::make_unique<OpenFleet>(1);
    std::cerr << "  scanner API: idle with one open\n";
    const double oneIdle = IdleWakeUps();
    table.Add({"scanner API, idle, 4 open and silent: wake-ups", fourIdle, oneIdle, "/s",
               "floor: one open, same process; voluntary + involuntary context switches (getrusage)"});
}

}  // namespace scanwire::bench
