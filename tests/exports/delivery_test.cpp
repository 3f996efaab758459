// Reports joined into messages and delivered to the callback, through the
// exports against a virtual scanner.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/library_state.h"
#include "letters.h"
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

class DeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCollected();
        // Long enough that a busy machine never splits a message the test
        // sends in one go; the time-out tests set their own.
        ASSERT_TRUE(SetReceiveTimeOut(MaxReceiveTimeOutMs));
        ASSERT_TRUE(OpenDeviceOf(scanner_));
        SetCallback(CollectMessage);
    }
    void TearDown() override { CloseDevice(); }

    std::vector<DeliveredMessage> Deliver(const std::vector<std::string>& commands, std::size_t expected) {
        return DeliverAfter(scanner_, commands, expected);
    }

    TestScanner scanner_{UniqueIds()};
};

std::string Report(const std::string& fragment, int continuation) {
    return "report " + ScanReport(fragment, continuation);
}

TEST_F(DeliveryTest, JoinsFragmentsIntoMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<DeliveredMessage> expected;
    };
    const std::string f56a = Letters(56), f56b = std::string(56, 'b'), f20 = std::string(20, 'c');
    const Case cases[] = {
        {"one report", {Report("0123456789", 0)}, {{"0123456789", 0}}},
        {"56 + 56 + 20", {Report(f56a, 1), Report(f56b, 1), Report(f20, 0)}, {{f56a + f56b + f20, 0}}},
        {"zero bytes inside a message", {"scanhex 00 41 00 42 00"}, {{std::string("\0A\0B\0", 5), 0}}},
        {"an empty last fragment ends the message", {Report("abc", 1), Report("", 0)}, {{"abc", 0}}},
        {"an empty message is not delivered", {Report("", 0), Report("x", 0)}, {{"x", 0}}},
        {"a last fragment with nothing before it", {Report("solo", 0)}, {{"solo", 0}}},
        {"4095 bytes", {"scan " + Letters(4095)}, {{Letters(4095), 0}}},
        // 73 fragments of 56 make 4088 bytes; the last 8 would reach 4096.
        {"4096 bytes", {"scan " + Letters(4096)}, {{Letters(4088), 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCollected();
        EXPECT_EQ(Deliver(c.commands, c.expected.size()), c.expected);
    }
}

TEST_F(DeliveryTest, IgnoresMalformedReportsWithoutDisturbingAMessage) {
    const std::string first = "first-", last = "last";
    const std::string wellFormed = ScanReport(last, 0);
    const std::vector<std::string> commands = {
        Report(first, 1),
        "report " + wellFormed.substr(0, 63 * 2),           // 63 bytes
        "report " + wellFormed + "00",                      // 65 bytes
        "report " + SpoiledScanReport("bad", 0, 0, 0x01),   // report ID 1
        "report " + SpoiledScanReport("bad", 0, 3, 0x00),   // start marker
        "report " + SpoiledScanReport("bad", 0, 62, 0x00),  // end marker
        "report " + SpoiledScanReport("bad", 0, 63, 0x02),  // flag 2
        "report " + ScanReport("bad", 0, 57),               // fragment longer than 56
        "report " + ScanReport("bad", 0, 255),
        "report " + wellFormed,
    };
    EXPECT_EQ(Deliver(commands, 1), (std::vector<DeliveredMessage>{{first + last, 0}}));
}

TEST_F(DeliveryTest, DeliversInCommitOrderWithEachStatus) {
    std::vector<std::string> commands;
    std::vector<DeliveredMessage> expected;
    for (int i = 0; i < 200; ++i) {
        const std::string text = "code-" + std::to_string(i) + "-" + Letters(i % 130);
        commands.push_back("scan " + text);
        expected.push_back({text, 0});
        if (i % 50 == 49) {  // an overflowing message keeps its place in the order
            commands.push_back("scan " + Letters(4100));
            expected.push_back({Letters(4088), 1});
        }
    }
    EXPECT_EQ(Deliver(commands, expected.size()), expected);
}

TEST_F(DeliveryTest, TimedOutMessageComesIncompleteAndTheLateFragmentAlone) {
    ASSERT_TRUE(SetReceiveTimeOut(100));
    const auto sent = std::chrono::steady_clock::now();
    scanner_.Run(Report("part", 1));
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"part", 1}}));

    scanner_.Run(Report("late", 0));
    ASSERT_TRUE(WaitForCollected(2));
    EXPECT_EQ(Collected()[1], (DeliveredMessage{"late", 0}));
}

TEST_F(DeliveryTest, NewTimeOutAppliesToAMessageAlreadyTimed) {
    scanner_.Run(Report("waiting", 1));  // timed against 5000 ms
    std::this_thread::sleep_for(50ms);
    const auto shortened = std::chrono::steady_clock::now();
    ASSERT_TRUE(SetReceiveTimeOut(100));
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_LT(std::chrono::steady_clock::now() - shortened, 2500ms);  // far below the 5000
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"waiting", 1}}));
}

TEST_F(DeliveryTest, FragmentsWithinTheTimeOutNeverTimeOut) {
    // Gaps of a fifth of the time-out, over more than the time-out in all.
    ASSERT_TRUE(SetReceiveTimeOut(500));
    std::vector<std::string> commands;
    std::string whole;
    for (int i = 0; i < 8; ++i) {
        // Appended, not "f" + ...: GCC 12 misreads that as an overlapping copy.
        std::string fragment = "f";
        fragment += std::to_string(i);
        commands.push_back(Report(fragment, 1));
        commands.push_back("sleep 100");
        whole += fragment;
    }
    commands.push_back(Report("end", 0));
    EXPECT_EQ(Deliver(commands, 1), (std::vector<DeliveredMessage>{{whole + "end", 0}}));
}

TEST_F(DeliveryTest, MessagesWithoutACallbackAreLost) {
    SetCallback(nullptr);
    scanner_.Run("scan while nobody listens");
    std::this_thread::sleep_for(200ms);
    SetCallback(CollectMessage);
    EXPECT_EQ(Deliver({"scan after"}, 1), (std::vector<DeliveredMessage>{{"after", 0}}));
}

TEST(ReceiveTimeOut, AcceptsFiftyToFiveThousand) {
    struct Case {
        int ms;
        bool accepted;
    };
    const Case cases[] = {{49, false}, {5001, false}, {0, false},  {-100, false},
                          {50, true},  {1000, true},  {5000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(SetReceiveTimeOut(c.ms), c.accepted);
    }
    ASSERT_TRUE(SetReceiveTimeOut(DefaultReceiveTimeOutMs));
}

}  // namespace
}  // namespace scanwire::testing
