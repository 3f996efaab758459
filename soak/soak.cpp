// The fault and soak suite: holds the library to its promises under abuse,
// through its seven exports, against an in-process virtual scanner.
//
//   scanwire-soak [--cycles N] [--seconds S]
//
// First N open/close cycles (1000 by default) while the scanner floods
// reports; then rounds of faults for S seconds (20 by default, each kind at
// least once): unplugs in the middle of a message, a write and a
// serial-number request; malformed reports among valid ones; serial-number
// requests while scans stream in. Prints what it measured and every broken
// promise; exits with 1 if there was one.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "hex.h"
#include "process_usage.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "scanwire/scanwire.h"
#include "virtual_scanner.h"

namespace scanwire::soak {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Room above a call's own limit for a loaded machine: a call that needs
// more has not kept its bound.
constexpr auto CallMargin = 2s;
// Generous: a reader that spins takes a whole core.
constexpr double MostCpuWhileUnplugged = 0.5;
constexpr long MostResidentGrowthKiB = 8 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers hold freed memory back and grow shadow memory as they go.
constexpr bool ResidentMemoryMeaningful = false;
#else
constexpr bool ResidentMemoryMeaningful = true;
#endif

// Counted from the scanner-driving threads too.
std::atomic<int> failures{0};

void Check(bool holds, const std::string& what) {
    if (holds) return;
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A serial number with DLE bytes, so the answer arrives stuffed.
constexpr std::array<std::uint8_t, 16> SoakSerial{0x10, 'S', 'O', 'A', 'K', 0x10, 0x10, '-',
                                                  '0',  '0', '0', '0', '0', '0',  '1',  0x10};

// A vendor ID of the soak's own and the process ID as product ID: no test
// process running beside it presents or opens this scanner.
constexpr unsigned SoakVendorId = 0xF5CD;

class Scanner {
public:
    Scanner() : scanner_(Options(), [this](const std::string& line) { Count(line); }) {}

    // Waits until the scanner has seen every host it let in hang up, so
    // that its own descriptors for them are gone too.
    bool WaitUntilHostsLeft(Clock::duration limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return closed_ == opened_; });
    }

    bool Open() const {
        return OpenDevice(static_cast<int>(SoakVendorId), static_cast<int>(ProductId()));
    }
    // Commands that cannot fail while the scanner is plugged in.
    void Run(std::string_view command) {
        const std::string error = scanner_.Execute(command);
        Check(error.empty(), std::string(command.substr(0, 40)) + ": " + error);
    }
    std::string Try(std::string_view command) { return scanner_.Execute(command); }

private:
    static unsigned ProductId() { return static_cast<unsigned>(::getpid()) & 0xFFFFu; }
    static sim::VirtualScannerOptions Options() {
        sim::VirtualScannerOptions options;
        options.vendorId = SoakVendorId;
        options.productId = ProductId();
        options.serial = SoakSerial;
        return options;
    }
    void Count(const std::string& line) {
        {
            std::lock_guard lock(mutex_);
            if (line == "opened") ++opened_;
            if (line == "closed") ++closed_;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    long opened_ = 0;
    long closed_ = 0;
    sim::VirtualScanner scanner_;  // last: its thread reports to the members above
};

struct Delivered {
    std::string bytes;
    unsigned char status;
};

// Every message the callback received, for the fault rounds.
class Inbox {
public:
    void Add(const char* data, int length, unsigned char status) {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back({std::string(data, static_cast<std::size_t>(length)), status});
        }
        changed_.notify_all();
    }
    bool WaitFor(std::size_t count, Clock::duration limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    }
    std::vector<Delivered> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivered> messages_;
};

Inbox inbox;

int Collect(const char* data, int length, unsigned char status) {
    inbox.Add(data, length, status);
    return 0;
}

bool OpenCollecting(Scanner& scanner) {
    inbox.Take();
    if (!scanner.Open()) return false;
    SetCallback(Collect);
    return true;
}

// --- open/close cycles under a flood --------------------------------------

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
    explicit Flood(Scanner& scanner)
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

void OpenCloseCycles(Scanner& scanner, int cycles) {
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
        const ProcessUsage now = MeasureProcess();
        if (now.threads != before.threads || now.openFds != before.openFds) ++strayCycles;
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

// --- unplugs in the middle of things ---------------------------------------

// The worst seen of each timed call, and of the CPU share while unplugged.
std::map<std::string, Clock::duration> longestCalls;
double mostCpuUnplugged = 0;

// A call made on a thread of its own, so the caller can pull the plug
// meanwhile and see whether it returns within its bound.
template <class Call>
class TimedCall {
public:
    explicit TimedCall(Call call)
        : result_(std::async(std::launch::async, [call] {
              const auto start = Clock::now();
              const bool ok = call();
              return std::pair{ok, Clock::now() - start};
          })) {}
    // The call's result; a call still running after `limit` is a failure,
    // and is waited for all the same, since it uses the caller's buffers.
    bool Within(Clock::duration limit, const char* what) {
        const bool returned = result_.wait_for(limit) == std::future_status::ready;
        const auto [ok, took] = result_.get();
        longestCalls[what] = std::max(longestCalls[what], took);
        Check(returned, std::string(what) + " took " + std::to_string(Ms(took)) + " ms");
        return ok;
    }

private:
    std::future<std::pair<bool, Clock::duration>> result_;
};

// After a plug: the device open before the unplug is closed within its
// bound, and a new open works as before.
void ReopenAfterPlug(Scanner& scanner, const char* after) {
    scanner.Run("plug");
    const auto t0 = Clock::now();
    CloseDevice();
    Check(Clock::now() - t0 < CallMargin, std::string("CloseDevice after ") + after + " took long");
    Check(OpenCollecting(scanner), std::string("OpenDevice after ") + after);
    const std::string text = std::string("scan after ") + after;
    scanner.Run(text);
    Check(inbox.WaitFor(1, CallMargin), std::string("no scan after ") + after);
    const auto messages = inbox.Take();
    Check(!messages.empty() && messages.back().bytes == text.substr(5) && messages.back().status == 0,
          std::string("the scan after ") + after + " is not intact");
    CloseDevice();
}

void UnplugMidMessage(Scanner& scanner) {
    Check(OpenCollecting(scanner), "OpenDevice before the unplug mid-message");
    const std::string fragment = "first half of a message";
    Bytes report = wire::CutIntoScanDataReports(Bytes(fragment.begin(), fragment.end()), 64).front();
    report.back() = 1;  // more follows, and never comes
    scanner.Run("report " + sim::ToHex(report));
    std::this_thread::sleep_for(20ms);
    scanner.Run("unplug");

    // The library does not notice the unplug; its reader must wait, not spin.
    const ProcessUsage before = MeasureProcess();
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const double cpu = std::chrono::duration<double>(MeasureProcess().cpuTime - before.cpuTime) /
                       std::chrono::duration<double>(Clock::now() - start);
    mostCpuUnplugged = std::max(mostCpuUnplugged, cpu);
    Check(cpu < MostCpuWhileUnplugged, "the process used " + std::to_string(cpu * 100) + "% CPU while unplugged");

    // The half message still ends by the receive time-out.
    const auto messages = inbox.Take();
    Check(messages.size() == 1 && messages[0].bytes == fragment && messages[0].status == 1,
          "the half message was not delivered as incomplete");
    ReopenAfterPlug(scanner, "an unplug mid-message");
}

void UnplugMidWrite(Scanner& scanner, const char* writes) {
    scanner.Run(std::string("writes ") + writes);
    Check(OpenCollecting(scanner), "OpenDevice before the unplug mid-write");
    // Long enough to be under way when the plug is pulled.
    const Bytes data(1 << 20, 0x5A);
    TimedCall write([&data] { return WriteUsb(data.data(), data.size()); });
    std::this_thread::sleep_for(30ms);
    scanner.Run("unplug");
    // One report at most is in flight, with its 100 ms limit.
    const auto written = write.Within(100ms + CallMargin, "WriteUsb cut by an unplug");
    Check(written == false, "WriteUsb of 1 MiB succeeded across an unplug");
    Check(TimedCall(ConnectStaus).Within(CallMargin, "ConnectStaus while unplugged") == false,
          "ConnectStaus succeeded while unplugged");
    scanner.Run("writes ok");
    ReopenAfterPlug(scanner, "an unplug mid-write");
}

void UnplugMidSerialRequest(Scanner& scanner) {
    scanner.Run("answer delay 300");
    Check(OpenCollecting(scanner), "OpenDevice before the unplug mid-request");
    std::array<char, 16> serial{};
    int serialLength = -1;
    TimedCall request([&] { return GetDeviceSn(serial.data(), &serialLength); });
    std::this_thread::sleep_for(50ms);
    scanner.Run("unplug");
    Check(request.Within(500ms + CallMargin, "GetDeviceSn cut by an unplug") == false && serialLength == 0,
          "GetDeviceSn answered across an unplug");
    // Opening a scanner that is gone fails at once and leaves the library closed.
    Check(TimedCall([&] { return scanner.Open(); }).Within(CallMargin, "OpenDevice while unplugged") == false,
          "OpenDevice found an unplugged scanner");
    scanner.Run("answer normal");
    ReopenAfterPlug(scanner, "an unplug mid-request");
}

// --- malformed reports among valid ones -----------------------------------

// A report the reader must ignore, made from a sound one or from nothing.
Bytes Spoiled(Bytes report, std::mt19937& random) {
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    switch (pick(0, 7)) {
        case 0: report.pop_back(); break;
        case 1: report.push_back(0); break;
        case 2: report[0] = static_cast<std::uint8_t>(pick(3, 257)); break;  // any ID but 2
        case 3: report[static_cast<std::size_t>(pick(2, 4))] ^= static_cast<std::uint8_t>(pick(1, 255)); break;
        case 4: report[static_cast<std::size_t>(pick(61, 62))] ^= static_cast<std::uint8_t>(pick(1, 255)); break;
        case 5: report[63] = static_cast<std::uint8_t>(pick(2, 255)); break;
        case 6: report[1] = static_cast<std::uint8_t>(pick(57, 255)); break;
        default:
            report.assign(static_cast<std::size_t>(pick(1, 100)), 0);
            for (auto& byte : report) byte = static_cast<std::uint8_t>(pick(0, 255));
            report[0] = static_cast<std::uint8_t>(pick(3, 257));
            break;
    }
    return report;
}

void MalformedAmongValid(Scanner& scanner, unsigned seed) {
    constexpr int Messages = 200;
    std::mt19937 random(seed);
    // No gap between fragments may end a message here, however slow the machine.
    SetReceiveTimeOut(5000);
    Check(OpenCollecting(scanner), "OpenDevice before the malformed reports");
    std::vector<std::string> sent;
    for (int m = 0; m < Messages; ++m) {
        std::string text = "valid " + std::to_string(m) + " ";
        text.append(static_cast<std::size_t>(std::uniform_int_distribution(0, 300)(random)),
                    static_cast<char>('a' + m % 26));
        for (const Bytes& report : wire::CutIntoScanDataReports(Bytes(text.begin(), text.end()), 64)) {
            for (int junk = std::uniform_int_distribution(0, 2)(random); junk > 0; --junk) {
                scanner.Run("report " + sim::ToHex(Spoiled(report, random)));
            }
            scanner.Run("report " + sim::ToHex(report));
        }
        sent.push_back(std::move(text));
    }
    Check(inbox.WaitFor(sent.size(), 10s), "valid messages missing among malformed reports");
    std::this_thread::sleep_for(50ms);  // anything extra would come now
    const auto messages = inbox.Take();
    bool intact = messages.size() == sent.size();
    for (std::size_t i = 0; intact && i < sent.size(); ++i) {
        intact = messages[i].bytes == sent[i] && messages[i].status == 0;
    }
    Check(intact, "seed " + std::to_string(seed) + ": " + std::to_string(messages.size()) + " messages for " +
                      std::to_string(sent.size()) + " valid ones, or not intact");
    CloseDevice();
    SetReceiveTimeOut(100);
}

// --- serial-number requests while scans stream in --------------------------

std::string StreamMessage(int seq) {
    // 1 to 3 reports each.
    return "stream " + std::to_string(seq) + " " + std::string(static_cast<std::size_t>(seq % 150), '#');
}

void SerialWhileStreaming(Scanner& scanner) {
    constexpr int Requests = 20;
    Check(OpenCollecting(scanner), "OpenDevice before the streaming requests");
    std::atomic<bool> stop{false};
    int streamed = 0;
    std::thread stream([&] {
        for (; !stop; ++streamed) scanner.Run("scan " + StreamMessage(streamed));
    });
    int answered = 0;
    for (int i = 0; i < Requests; ++i) {
        std::array<char, 16> serial{};
        int serialLength = 0;
        if (GetDeviceSn(serial.data(), &serialLength) && serialLength == 16 &&
            std::equal(serial.begin(), serial.end(), SoakSerial.begin())) {
            ++answered;
        }
        std::this_thread::sleep_for(10ms);
    }
    stop = true;
    stream.join();
    Check(answered == Requests, std::to_string(answered) + " of " + std::to_string(Requests) +
                                    " serial-number requests answered right while scans streamed");
    Check(inbox.WaitFor(static_cast<std::size_t>(streamed), 10s), "scans missing while serial numbers were read");
    const auto messages = inbox.Take();
    bool intact = messages.size() == static_cast<std::size_t>(streamed);
    for (int i = 0; intact && i < streamed; ++i) {
        intact = messages[static_cast<std::size_t>(i)].bytes == StreamMessage(i) &&
                 messages[static_cast<std::size_t>(i)].status == 0;
    }
    Check(intact, std::to_string(messages.size()) + " messages for " + std::to_string(streamed) +
                      " scans, or not intact (an answer among them?)");
    CloseDevice();
}

int Run(int cycles, int seconds) {
    Scanner scanner;
    OpenCloseCycles(scanner, cycles);

    std::printf("fault rounds for %d s\n", seconds);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int rounds = 0;
    do {
        UnplugMidMessage(scanner);
        UnplugMidWrite(scanner, "ok");
        UnplugMidWrite(scanner, "stall");
        UnplugMidSerialRequest(scanner);
        MalformedAmongValid(scanner, static_cast<unsigned>(rounds));
        SerialWhileStreaming(scanner);
        ++rounds;
    } while (Clock::now() < end && failures == 0);
    std::printf("  %d rounds, at most %.1f%% CPU while unplugged\n", rounds, mostCpuUnplugged * 100);
    for (const auto& [what, took] : longestCalls) std::printf("  longest %s: %.0f ms\n", what.c_str(), Ms(took));
    std::printf("%s: %d broken promises\n", failures == 0 ? "passed" : "FAILED", failures.load());
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace scanwire::soak

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows in a log as it comes
    int cycles = 1000;
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--cycles" && value >= 0) {
            cycles = value;
        } else if (name == "--seconds" && value >= 0) {
            seconds = value;
        } else {
            std::fprintf(stderr, "usage: scanwire-soak [--cycles N] [--seconds S]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: scanwire-soak [--cycles N] [--seconds S]\n");
        return 2;
    }
    return scanwire::soak::Run(cycles, seconds);
}
