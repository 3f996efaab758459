// Unplugs in the middle of a message, a write and a serial-number request:
// every call returns within its bound, and the process stays idle meanwhile.
#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <thread>

#include "hex.h"
#include "process_usage.h"
#include "scanwire/scanwire.h"
#include "soak.h"
#include "wire/scan_data_report.h"

namespace scanwire::soak {

namespace {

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

// After a plug: the device open before the unplug (which may be taking the
// scanner up again just then) is closed within its bound, and a new open
// works as before.
void ReopenAfterPlug(SoakScanner& scanner, const char* after) {
    scanner.Run("plug");
    const auto t0 = Clock::now();
    CloseDevice();
    Check(Clock::now() - t0 < CallMargin, std::string("CloseDevice after ") + after + " took long");
    Check(scanner.OpenCollecting(), std::string("OpenDevice after ") + after);
    const std::string text = std::string("scan after ") + after;
    scanner.Run(text);
    Check(WaitForCollected(1, CallMargin), std::string("no scan after ") + after);
    const auto messages = TakeCollected();
    Check(!messages.empty() && messages.back().bytes == text.substr(5) && messages.back().status == 0,
          std::string("the scan after ") + after + " is not intact");
    CloseDevice();
}

}  // namespace

void UnplugMidMessage(SoakScanner& scanner) {
    Check(scanner.OpenCollecting(), "OpenDevice before the unplug mid-message");
    const std::string fragment = "first half of a message";
    Bytes report = wire::CutIntoScanDataReports(Bytes(fragment.begin(), fragment.end()), 64).front();
    report.back() = 1;  // more follows, and never comes
    scanner.Run("report " + sim::ToHex(report));
    std::this_thread::sleep_for(20ms);
    scanner.Run("unplug");

    // The reader sleeps until the scanner is back: it must not spin.
    const ProcessUsage before = MeasureProcess();
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const double cpu = std::chrono::duration<double>(MeasureProcess().cpuTime - before.cpuTime) /
                       std::chrono::duration<double>(Clock::now() - start);
    mostCpuUnplugged = std::max(mostCpuUnplugged, cpu);
    Check(cpu < MostCpuWhileUnplugged, "the process used " + std::to_string(cpu * 100) + "% CPU while unplugged");

    // The half message was delivered incomplete as the scanner went.
    const auto messages = TakeCollected();
    Check(messages.size() == 1 && messages[0].bytes == fragment && messages[0].status == 1,
          "the half message was not delivered as incomplete");
    ReopenAfterPlug(scanner, "an unplug mid-message");
}

void UnplugMidWrite(SoakScanner& scanner, const char* writes) {
    scanner.Run(std::string("writes ") + writes);
    Check(scanner.OpenCollecting(), "OpenDevice before the unplug mid-write");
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

void UnplugMidSerialRequest(SoakScanner& scanner) {
    scanner.Run("answer delay 300");
    Check(scanner.OpenCollecting(), "OpenDevice before the unplug mid-request");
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

void PrintUnplugFigures() {
    std::printf("  at most %.1f%% CPU while unplugged\n", mostCpuUnplugged * 100);
    for (const auto& [what, took] : longestCalls) std::printf("  longest %s: %.0f ms\n", what.c_str(), Ms(took));
}

}  // namespace scanwire::soak
