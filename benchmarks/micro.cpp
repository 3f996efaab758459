// Micro figures through Google Benchmark: the library's hot steps, each
// beside the cheapest code that does the same amount of moving or reading.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "benchmarks.h"
#include "core/command_port.h"
#include "core/deadline.h"
#include "core/delivery.h"
#include "core/presence_record.h"
#include "core/reassembly.h"
#include "core/serial_number.h"
#include "wire/dle_frame.h"
#include "wire/serial_number_frames.h"

namespace scanwire::bench {

namespace {

// About a GS1 code's length.
constexpr int ScanLength = 32;
constexpr std::size_t CrcInputBytes = 4096;

int DiscardMessage(const char* data, int length, unsigned char) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(length);
    return 0;
}

// The parts of an open scanner set up as an open does, without a device or
// threads.
class BareSession {
public:
    BareSession() {
        delivery_.SetCallback(DiscardMessage);
        delivery_.MarkRunning();  // its cycle delivers only while it runs
        ready_ = delivery_.Allocate() && commands_.Ready();
    }
    bool ready() const { return ready_; }
    Reassembly& reassembly() { return reassembly_; }
    Delivery& delivery() { return delivery_; }
    SerialNumberExchange& exchange() { return commands_.Exchange(); }

private:
    PresenceRecord presence_;
    ScannerProtocol protocol_ = ScannerProtocol::Kit();
    Deadline deadline_;
    CommandPort commands_{protocol_, 0, presence_};
    Delivery delivery_{commands_};
    Reassembly reassembly_{protocol_, deadline_, delivery_.Ring()};
    bool ready_ = false;
};

void CommitAndDispatch(benchmark::State& state) {
    auto bare = std::make_unique<BareSession>();
    if (!bare->ready()) return state.SkipWithError("cannot set up the ring");
    auto& reassembly = bare->reassembly();
    auto& delivery = bare->delivery();
    const auto held = reassembly.HoldForBench(ScanLength);
    std::memset(held.data(), 'x', ScanLength);
    for (auto _ : state) {
        reassembly.HoldForBench(ScanLength);
        reassembly.CommitMessage(SCANWIRE_MESSAGE_COMPLETE);
        delivery.DispatcherCycle();
    }
    if (delivery.Ring().CommittedMessages != delivery.Ring().ReleasedMessages) {
        state.SkipWithError("a message was not delivered");
    }
    state.SetItemsProcessed(state.iterations());
}

// Floor: the one copy into a ring of the same size, read back.
void CopyThroughRing(benchmark::State& state) {
    std::vector<std::uint8_t> area(DataAreaBytes);
    const std::array<std::uint8_t, ScanLength> message{};
    std::size_t offset = 0;
    for (auto _ : state) {
        std::memcpy(area.data() + offset, message.data(), message.size());
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(area[offset]);
        offset = (offset + ScanLength) % (DataAreaBytes - ScanLength);
    }
    state.SetItemsProcessed(state.iterations());
}

std::vector<std::uint8_t> SomeBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
    return bytes;
}

void Crc(benchmark::State& state) {
    const auto bytes = SomeBytes(CrcInputBytes);
    for (auto _ : state) benchmark::DoNotOptimize(wire::Crc16Xmodem(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Floor: reading every byte once.
void ByteSum(benchmark::State& state) {
    const auto bytes = SomeBytes(CrcInputBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(std::accumulate(bytes.begin(), bytes.end(), 0u));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The scanner's answer as it reaches the dispatcher: stuffed, serial
// number included.
std::vector<std::uint8_t> WireAnswer() {
    const std::array<std::uint8_t, 16> serial{'S', 'N', 0x10, '3', '4', '5', '6', '7',
                                              '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    return wire::BuildSnAnswer(serial);
}

void MatchAnswer(benchmark::State& state) {
    auto bare = std::make_unique<BareSession>();
    if (!bare->ready()) return state.SkipWithError("cannot set up the ring");
    auto& exchange = bare->exchange();
    const auto answer = WireAnswer();
    // The matcher does not look at the pending flag, which the dispatcher
    // reads before it offers a message: raised once.
    exchange.ExpectAnswer();
    for (auto _ : state) {
        if (!exchange.MatchSnResponse(answer)) {
            return state.SkipWithError("the answer was not taken");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void MatchScan(benchmark::State& state) {
    auto bare = std::make_unique<BareSession>();
    if (!bare->ready()) return state.SkipWithError("cannot set up the ring");
    auto& exchange = bare->exchange();
    const std::vector<std::uint8_t> scan(ScanLength, 'x');
    exchange.ExpectAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange.MatchSnResponse(scan));
    }
    state.SetItemsProcessed(state.iterations());
}

// Floor: comparing the message with the expected answer.
void CompareWithAnswer(benchmark::State& state) {
    const auto answer = WireAnswer();
    auto message = answer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(std::memcmp(message.data(), answer.data(), answer.size()));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CommitAndDispatch);
BENCHMARK(CopyThroughRing);
BENCHMARK(Crc);
BENCHMARK(ByteSum);
BENCHMARK(MatchAnswer);
BENCHMARK(MatchScan);
BENCHMARK(CompareWithAnswer);

// Keeps nanoseconds per item of each benchmark by name.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.error_occurred || rate == run.counters.end() || rate->second.value <= 0) continue;
            nsPerItem[run.benchmark_name()] = 1e9 / rate->second.value;
        }
    }
    std::optional<double> Get(const std::string& name) const {
        const auto found = nsPerItem.find(name);
        return found == nsPerItem.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::map<std::string, double> nsPerItem;
};

}  // namespace

void RunMicroBenchmarks(Table& table) {
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto scan = std::to_string(ScanLength) + "-byte";
    table.Add({"CommitMessage + dispatch, per " + scan + " message", collector.Get("CommitAndDispatch"),
               collector.Get("CopyThroughRing"), "ns", "one memcpy into a 64 KiB ring"});
    table.Add({"Crc16Xmodem, per byte (4096-byte input)", collector.Get("Crc"), collector.Get("ByteSum"), "ns",
               "reading each byte once (byte sum)"});
    table.Add({"MatchSnResponse, per answer frame (taken)", collector.Get("MatchAnswer"),
               collector.Get("CompareWithAnswer"), "ns", "memcmp with the expected answer; the match also signals the waiting caller"});
    table.Add({"MatchSnResponse, per " + scan + " scan (rejected)", collector.Get("MatchScan"),
               collector.Get("CompareWithAnswer"), "ns", "memcmp with the expected answer"});
}

}  // namespace scanwire::bench
