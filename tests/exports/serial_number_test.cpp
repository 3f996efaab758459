// GetDeviceSn and ConnectStaus through the exports against a virtual
// scanner that answers as it is told: the answer is taken out of the
// message stream, everything else reaches the callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Serial = std::array<std::uint8_t, 16>;

// DLE bytes in the serial make the answer arrive stuffed.
constexpr Serial TestSerial{0x10, 'S', 'W', 0x10, 0x10, '0', '0', '4', '2', 0x00, 0xFF, 0x03, 0x02, 'Z', 'Y', 0x10};
constexpr char RequestReport[] = "FD0CFF10020006A3A1B60192091003";

// What ReadSerial puts in the buffer before the call.
std::array<char, 16> Untouched() {
    std::array<char, 16> bytes;
    bytes.fill('\xEE');
    return bytes;
}

struct SerialResult {
    bool ok = false;
    int length = -1;
    std::array<char, 16> bytes{};
    Clock::duration took{};
};

SerialResult ReadSerial() {
    SerialResult result;
    result.bytes = Untouched();
    const auto start = Clock::now();
    result.ok = GetDeviceSn(result.bytes.data(), &result.length);
    result.took = Clock::now() - start;
    return result;
}

std::array<char, 16> AsChars(const Serial& serial) {
    std::array<char, 16> chars;
    std::copy(serial.begin(), serial.end(), chars.begin());
    return chars;
}

class SerialNumberTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCollected();
        ASSERT_TRUE(OpenDeviceOf(scanner_));
        SetCallback(CollectMessage);
    }
    void TearDown() override { CloseDevice(); }

    static sim::VirtualScannerOptions WithTestSerial() {
        sim::VirtualScannerOptions options;
        options.serial = TestSerial;
        return options;
    }

    TestScanner scanner_{UniqueIds(), WithTestSerial()};
};

TEST_F(SerialNumberTest, ReturnsTheSerialAndTheAnswerNeverReachesTheCallback) {
    const auto result = ReadSerial();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.length, 16);
    EXPECT_EQ(result.bytes, AsChars(TestSerial));
    EXPECT_EQ(scanner_.events().Lines("out "),
              std::vector<std::string>{RequestReport + std::string(2 * (64 - 15), '0')});
    EXPECT_EQ(scanner_.events().Count("sn-request"), 1);

    EXPECT_TRUE(ConnectStaus());
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Collected().empty());
}

TEST_F(SerialNumberTest, ARejectedAnswerGoesToTheCallbackAndTheCallFailsAfterTheLimit) {
    for (const char* mode : {"bad-crc", "wrong-command", "data15", "data17", "length23"}) {
        SCOPED_TRACE(mode);
        ClearCollected();
        scanner_.Run(std::string("answer ") + mode);
        const auto result = ReadSerial();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.length, 0);
        EXPECT_EQ(result.bytes, Untouched());
        EXPECT_GE(result.took, 490ms);
        EXPECT_LT(result.took, 5s);
        ASSERT_TRUE(WaitForCollected(1));
        const auto delivered = Collected();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].bytes.substr(0, 1), "\x10");
        EXPECT_EQ(delivered[0].bytes.substr(delivered[0].bytes.size() - 2), "\x10\x03");
    }
}

TEST_F(SerialNumberTest, AScanDuringTheRequestReachesTheCallbackAndTheExchangeGoesOn) {
    scanner_.Run("answer delay 200");
    auto call = std::async(std::launch::async, ReadSerial);
    ASSERT_TRUE(scanner_.events().WaitFor("sn-request"));
    scanner_.Run("scan while waiting");
    const auto result = call.get();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, AsChars(TestSerial));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"while waiting", 0}}));
}

TEST_F(SerialNumberTest, AnAnswerAfterTheCallGaveUpIsAnOrdinaryMessage) {
    scanner_.Run("answer delay 800");
    const auto result = ReadSerial();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.length, 0);
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_EQ(Collected()[0].bytes.substr(0, 8), std::string("\x10\x02\x00\x16\xA1\xA3\xB6\x81", 8));
}

TEST_F(SerialNumberTest, EachCallSendsItsOwnRequestUnlessOneIsOutstanding) {
    EXPECT_TRUE(ReadSerial().ok);
    EXPECT_TRUE(ReadSerial().ok);
    EXPECT_EQ(scanner_.events().Count("sn-request"), 2);

    // A second caller while a request is outstanding shares its answer. The
    // delay leaves room on both sides: for the second call to start while
    // the first waits, and for the answer to beat the first call's limit.
    scanner_.Run("answer delay 300");
    auto first = std::async(std::launch::async, ReadSerial);
    ASSERT_TRUE(scanner_.events().WaitFor("sn-request", 5s, 3));
    const auto second = ReadSerial();
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.bytes, AsChars(TestSerial));
    EXPECT_EQ(scanner_.events().Count("sn-request"), 3);
}

// ConnectStaus while a GetDeviceSn waits sends no request of its own: it
// takes the outstanding one's answer, or fails with it and lowers the flag,
// so that the next call sends afresh.
TEST_F(SerialNumberTest, ConnectionStateSharesAnOutstandingRequest) {
    const struct {
        const char* answer;
        bool answers;
    } cases[] = {
        {"answer delay 300", true},
        {"answer none", false},
    };
    int requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        scanner_.Run(c.answer);
        auto first = std::async(std::launch::async, ReadSerial);
        ASSERT_TRUE(scanner_.events().WaitFor("sn-request", 5s, ++requests));
        EXPECT_EQ(ConnectStaus(), c.answers);
        EXPECT_EQ(first.get().ok, c.answers);
        EXPECT_EQ(scanner_.events().Count("sn-request"), requests);
    }
    scanner_.Run("answer normal");
    EXPECT_TRUE(ConnectStaus());
    EXPECT_EQ(scanner_.events().Count("sn-request"), requests + 1);
    EXPECT_TRUE(Collected().empty());
}

TEST_F(SerialNumberTest, ConnectionStateFollowsWhetherTheScannerAnswers) {
    EXPECT_TRUE(ConnectStaus());
    scanner_.Run("answer none");
    EXPECT_FALSE(ConnectStaus());
    scanner_.Run("answer normal");
    EXPECT_TRUE(ConnectStaus());
    CloseDevice();
    const auto start = Clock::now();
    EXPECT_FALSE(ConnectStaus());
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(Collected().empty());
}

TEST_F(SerialNumberTest, NoDeviceOrNoBufferFailsAtOnceAndSendsNothing) {
    char serial[16];
    int length = 77;
    EXPECT_FALSE(GetDeviceSn(nullptr, &length));
    EXPECT_EQ(length, 77);
    EXPECT_FALSE(GetDeviceSn(serial, nullptr));
    CloseDevice();
    const auto result = ReadSerial();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.length, 0);
    EXPECT_LT(result.took, 1s);
    EXPECT_EQ(scanner_.events().Count("sn-request"), 0);
}

}  // namespace
}  // namespace scanwire::testing
