// Two scanners open at once in one process, below the exports: each streams
// its own messages, in order, with its own symbology, and closing one leaves
// the other streaming.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/delivery.h"
#include "core/limits.h"
#include "core/scanner.h"
#include "letters.h"
#include "test_scanner.h"

namespace scanwire::testing {
namespace {

using namespace std::chrono_literals;

// A message as one scanner's callback saw it.
struct Seen {
    std::string bytes;
    int status;
    std::string symbology;
    bool operator==(const Seen&) const = default;
};

// What one scanner's callback collects; a callback has no context, so each
// scanner gets a function of its own.
class Collector {
public:
    void Add(const char* data, int length, unsigned char status) {
        const std::lock_guard lock(mutex_);
        seen_.push_back(
            {std::string(data, static_cast<std::size_t>(length)), status, std::string(DeliveredSymbology())});
        arrived_.notify_all();
    }
    std::vector<Seen> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 10s, [&] { return seen_.size() >= count; });
        return seen_;
    }
    void Clear() {
        const std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Seen> seen_;
};

Collector kitSeen;
Collector posSeen;

int CollectKit(const char* data, int length, unsigned char status) {
    kitSeen.Add(data, length, status);
    return 0;
}

int CollectPos(const char* data, int length, unsigned char status) {
    posSeen.Add(data, length, status);
    return 0;
}

sim::VirtualScannerOptions PosScanner() {
    sim::VirtualScannerOptions options;
    options.protocol = sim::ScannerProtocol::HidPos;
    options.symbology = "]E0";
    return options;
}

std::unique_ptr<Scanner> Open(const TestScanner& scanner, const std::atomic<int>& receiveTimeOut) {
    const auto interfaces = platform::InterfaceList::Take();
    if (!interfaces) return nullptr;
    return Scanner::Open(*interfaces, static_cast<int>(scanner.ids().vid), static_cast<int>(scanner.ids().pid),
                         receiveTimeOut);
}

// The i-th code either scanner sends: short ones and ones of several reports.
std::string Code(char scanner, int i) {
    return std::string(1, scanner) + std::to_string(i) + Letters(i % 3 == 0 ? 150 : 5);
}

TEST(TwoScanners, BothStreamInOrderWithTheirOwnSymbologyAndOneClosedLeavesTheOther) {
    kitSeen.Clear();
    posSeen.Clear();
    const std::atomic<int> receiveTimeOut{MaxReceiveTimeOutMs};  // a busy machine splits nothing
    TestScanner kit{UniqueIds(0)};
    TestScanner pos{UniqueIds(1), PosScanner()};
    auto kitScanner = Open(kit, receiveTimeOut);
    auto posScanner = Open(pos, receiveTimeOut);
    ASSERT_TRUE(kitScanner);
    ASSERT_TRUE(posScanner);
    kitScanner->SetCallback(CollectKit);
    posScanner->SetCallback(CollectPos);

    constexpr int Codes = 24;
    std::vector<Seen> kitExpected;
    std::vector<Seen> posExpected;
    for (int i = 0; i < Codes; ++i) {
        kit.Run("scan " + Code('k', i));
        pos.Run("scan " + Code('p', i));
        kitExpected.push_back({Code('k', i), SCANWIRE_MESSAGE_COMPLETE, ""});
        posExpected.push_back({Code('p', i), SCANWIRE_MESSAGE_COMPLETE, "]E0"});
    }
    EXPECT_EQ(kitSeen.WaitFor(Codes), kitExpected);
    EXPECT_EQ(posSeen.WaitFor(Codes), posExpected);

    // The kit scanner takes commands while the other is open; the
    // point-of-sale one refuses them.
    EXPECT_TRUE(kitScanner->Commands().Write("hi", 2));
    EXPECT_FALSE(posScanner->Commands().Write("hi", 2));

    kitScanner->Stop();
    kitScanner.reset();
    pos.Run("scan after");
    posExpected.push_back({"after", SCANWIRE_MESSAGE_COMPLETE, "]E0"});
    EXPECT_EQ(posSeen.WaitFor(Codes + 1), posExpected);
    posScanner->Stop();
}

}  // namespace
}  // namespace scanwire::testing
