// Open/close cycles while the scanner floods reports: no callback after a
// close or before SetCallback, and nothing left behind.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "process_usage.h"
#include "scanwire/scanwire.h"
#include "soak.h"

namespace scanwire::soak {

namespace {

constexpr std::string_view FloodPrefix = "flood ";

// Written only while no device is open, or before SetCallback publishes the
// callback that reads it.
long lastFloodSeq = -1;
// From SetCallback to the return of the close that ends that device.
std::atomic<bool> callbackWanted{false};
std::atomic<long> lateCallbacks{0};
std::atomic<long> floodDelivered{0};
std::atomic<long> floodDamaged{0};

std::string FloodMessage(long seq) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%08ld", FloodPrefix.data(), seq);
    return text;
}

// Each flood message fits one report, so every one that arrives is whole,
// and they arrive in the order sent.
int CountFlood(const char* data, int length, unsigned char status) {
    if (!callbackWanted.load()) ++lateCallbacks;
    const std::string_view message(data, static_cast<std::size_t>(length));
    const long seq = message.size() == FloodPrefix.size() + 8 && message.starts_with(FloodPrefix)
                         ? std::strtol(std::string(message.substr(FloodPrefix.size())).c_str(), nullptr, 10)
                         : -1;
    if (status != SCANWIRE_MESSAGE_COMPLETE || seq <= lastFloodSeq || message != FloodMessage(seq)) ++floodDamaged;
    lastFloodSeq = seq;
    // Now and then a slow callback, so that a close must wait for one.
    if (++floodDelivered % 64 == 0) std::this_thread::sleep_for(1ms);
    return 0;
}

// Registers the flood's callback on a device just opened.
void Listen() {
    lastFloodSeq = -1;
    callbackWanted = true;
    SetCallback(CountFlood);
}

class Flood {
public:
    explicit Flood(SoakScanner& scanner)
        : thread_([this, &scanner] {
              for (long seq = 0; !stop_; ++seq) {
                  // Refused while no host holds the scanner and 512 reports wait.
                  if (!scanner.Try("scan " + FloodMessage(seq)).empty()) std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A joined thread can stay listed in /proc for a moment after the join
// returns (the kernel reaps it after waking the joiner), so a close is
// judged on what the process holds once that moment has passed.
bool SettlesBackTo(const ProcessUsage& before) {
    const auto deadline = Clock::now() + CallMargin;
    for (;;) {
        const ProcessUsage now = MeasureProcess();
        if (now.threads == before.threads && now.openFds == before.openFds) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace

void OpenCloseCycles(SoakScanner& scanner, int cycles) {
    std::printf("open/close: %d cycles while the scanner floods reports, every other one opening twice\n",
                cycles);
    Flood flood(scanner);
    // What is set up once per process (the thread stack cache, the first
    // heap arenas) is not a leak: one cycle before counting.
    Check(scanner.Open(), "the first OpenDevice");
    CloseDevice();
    // The scanner's own descriptors for a host are not the library's.
    Check(scanner.WaitUntilHostsLeft(CallMargin), "the scanner did not see the host leave");
    const ProcessUsage before = MeasureProcess();

    Clock::duration longestOpen{}, longestClose{};
    int failedOpens = 0, strayCycles = 0;
    const auto start = Clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto t0 = Clock::now();
        const bool opened = scanner.Open();
        longestOpen = std::max(longestOpen, Clock::now() - t0);
        if (!opened) {
            ++failedOpens;
            continue;
        }
        Listen();
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 8));
        if (cycle % 2 == 1) {
            // Opening again closes first and forgets the callback: none may
            // come until it is set again.
            t0 = Clock::now();
            const bool reopened = scanner.Open();
            longestOpen = std::max(longestOpen, Clock::now() - t0);
            callbackWanted = false;
            if (!reopened) {
                ++failedOpens;
                continue;
            }
            std::this_thread::sleep_for(2ms);
            Listen();
            std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 5));
        }
        t0 = Clock::now();
        CloseDevice();
        longestClose = std::max(longestClose, Clock::now() - t0);
        callbackWanted = false;

        scanner.WaitUntilHostsLeft(CallMargin);
        if (!SettlesBackTo(before)) ++strayCycles;
    }
    const auto elapsed = Clock::now() - start;
    const ProcessUsage after = MeasureProcess();

    std::printf("  %.1f s, %ld messages delivered, longest open %.0f ms, longest close %.0f ms\n",
                Ms(elapsed) / 1000, floodDelivered.load(), Ms(longestOpen), Ms(longestClose));
    std::printf("  open fds %d -> %d, threads %d -> %d, resident %ld -> %ld KiB%s\n", before.openFds,
                after.openFds, before.threads, after.threads, before.residentKiB, after.residentKiB,
                ResidentMemoryMeaningful ? "" : " (not judged under a sanitizer)");
    Check(failedOpens == 0, std::to_string(failedOpens) + " OpenDevice calls failed");
    Check(lateCallbacks == 0, std::to_string(lateCallbacks) + " callbacks after a close, before SetCallback");
    Check(floodDamaged == 0, std::to_string(floodDamaged) + " flood messages damaged or out of order");
    Check(strayCycles == 0, std::to_string(strayCycles) + " closes left a thread or a descriptor behind");
    Check(after.openFds == before.openFds && after.threads == before.threads, "descriptors or threads differ");
    if (ResidentMemoryMeaningful) {
        Check(after.residentKiB - before.residentKiB <= MostResidentGrowthKiB, "resident memory grew");
    }
}

}  // namespace scanwire::soak
