// A standard point-of-sale scanner (usage page 0x8C) read through the
// exports: its scanned-data reports joined as our own fragments are, its
// other reports ignored, and our commands refused.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/delivery.h"
#include "core/limits.h"
#include "letters.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "wire/hex.h"
#include "wire/pos_scanner.h"

namespace scanwire::testing {
namespace {

constexpr std::string_view Symbology = "]E0";

std::mutex symbologyMutex;
std::vector<std::string> symbologies;  // of each message collected, in order

// Notes the symbology before the message itself, so a test that has waited
// for n messages finds n symbologies.
int CollectWithSymbology(const char* data, int length, unsigned char status) {
    {
        const std::lock_guard lock(symbologyMutex);
        symbologies.emplace_back(DeliveredSymbology());
    }
    return CollectMessage(data, length, status);
}

sim::VirtualScannerOptions PosScanner() {
    sim::VirtualScannerOptions options;
    options.protocol = sim::ScannerProtocol::HidPos;
    options.symbology = Symbology;
    return options;
}

// The code's scanned-data reports as `report` commands.
std::vector<std::string> ReportCommands(const std::string& code) {
    std::vector<std::string> commands;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(code.data()), code.size());
    for (const auto& report : wire::CutIntoPosScanReports(bytes, Symbology)) {
        commands.push_back("report " + wire::ToHex(report));
    }
    return commands;
}

class PosScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCollected();
        {
            const std::lock_guard lock(symbologyMutex);
            symbologies.clear();
        }
        ASSERT_TRUE(SetReceiveTimeOut(MaxReceiveTimeOutMs));  // a busy machine splits nothing
        ASSERT_TRUE(OpenDeviceOf(scanner_));
        SetCallback(CollectWithSymbology);
    }
    void TearDown() override { CloseDevice(); }

    std::vector<DeliveredMessage> Deliver(const std::vector<std::string>& commands, std::size_t expected) {
        return DeliverAfter(scanner_, commands, expected);
    }

    TestScanner scanner_{UniqueIds(), PosScanner()};
};

TEST_F(PosScannerTest, JoinsScannedDataReportsIntoMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<DeliveredMessage> expected;
    };
    const std::string code300 = Letters(300);  // five reports of 56 and one of 20
    std::vector<std::string> amongOthers = ReportCommands(Letters(100));
    // A status report and a report of no collection between the two halves.
    amongOthers.insert(amongOthers.begin() + 1, {"report 03 05", "report 04 01"});
    const Case cases[] = {
        {"a short code and a 300-byte one, in order",
         {"scan 0123456789", "scan " + code300},
         {{"0123456789", 0}, {code300, 0}}},
        {"other reports are ignored, also inside a code", amongOthers, {{Letters(100), 0}}},
        {"4095 bytes", {"scan " + Letters(4095)}, {{Letters(4095), 0}}},
        // 73 reports of 56 make 4088 bytes; the next 8 would reach 4096.
        {"4096 bytes", {"scan " + Letters(4096)}, {{Letters(4088), 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCollected();
        {
            const std::lock_guard lock(symbologyMutex);
            symbologies.clear();
        }
        EXPECT_EQ(Deliver(c.commands, c.expected.size()), c.expected);
        const std::lock_guard lock(symbologyMutex);
        EXPECT_EQ(symbologies, std::vector<std::string>(c.expected.size(), std::string(Symbology)));
    }
}

TEST_F(PosScannerTest, CutOffCodeComesIncompleteAtTheTimeOut) {
    ASSERT_TRUE(SetReceiveTimeOut(100));
    const auto sent = std::chrono::steady_clock::now();
    scanner_.Run(ReportCommands(Letters(100)).front());  // the continued flag set, the rest never sent
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{Letters(56), 1}}));
}

TEST_F(PosScannerTest, RefusesCommandsAndSerialNumberSendingNothing) {
    EXPECT_FALSE(WriteUsb("hi", 2));
    char sn[SCANWIRE_SERIAL_NUMBER_LENGTH] = {};
    int snLength = -1;
    EXPECT_FALSE(GetDeviceSn(sn, &snLength));
    EXPECT_EQ(snLength, 0);
    // Still delivering, and the scanner got no output report.
    EXPECT_EQ(Deliver({"scan after"}, 1), (std::vector<DeliveredMessage>{{"after", 0}}));
    EXPECT_EQ(scanner_.events().Lines("out").size(), 0u);
}

TEST_F(PosScannerTest, ConnectedWhileAttached) {
    EXPECT_TRUE(ConnectStaus());
    scanner_.Run("unplug");
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !ConnectStaus();
        if (!gone) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace scanwire::testing
