// A scanner in keyboard mode read through the exports: its keystrokes typed
// out by the US layout into whole codes ended by Enter, control characters
// and characters beyond ASCII as their bytes, a code without its Enter cut
// at the time-out, and no commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/limits.h"
#include "keyboard_scanner.h"
#include "letters.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"
#include "wire/hex.h"

namespace scanwire::testing {
namespace {

// Drives a virtual scanner in keyboard mode with text commands and compares what the callback
// collected: bytes with a status, 0 for a whole code and 1 for one cut short. The fixture builds
// the scanner from the options made here, raises the time-out, opens the device and only then sets
// the callback, since an open forgets an earlier one. Derived fixtures swap in other options, and
// tests about timing lower the time-out after that set-up.
sim::VirtualScannerOptions KeyboardScanner(sim::ControlKeys controls = sim::ControlKeys::AltKeypad, bool enter = true) {
    sim::VirtualScannerOptions options;
    options.protocol = sim::ScannerProtocol::Keyboard;
    options.controls = controls;
    options.enterAfterCode = enter;
    return options;
}

// The keys are those held down at that moment, so a stroke takes two reports: {0x04} presses a, {}
// releases it.
std::string KeyReportCommand(std::uint8_t modifiers, std::vector<std::uint8_t> keys) {
    return "report " + wire::ToHex(sim::KeyReport(modifiers, keys));
}

std::string PrintableAscii() {
    std::string text;
    for (char c = 0x20; c < 0x7F; ++c) text += c;
    return text;
}

class KeyboardScannerTest : public ::testing::Test {
protected:
    explicit KeyboardScannerTest(sim::VirtualScannerOptions options = KeyboardScanner())
        : scanner_(UniqueIds(), std::move(options)) {}
    void SetUp() override {
        ClearCollected();
        ASSERT_TRUE(SetReceiveTimeOut(MaxReceiveTimeOutMs));  // a busy machine cuts no code
        ASSERT_TRUE(OpenDeviceOf(scanner_));
        SetCallback(CollectMessage);
    }
    void TearDown() override { CloseDevice(); }

    std::vector<DeliveredMessage> Deliver(const std::vector<std::string>& commands, std::size_t expected) {
        return DeliverAfter(scanner_, commands, expected);
    }

    TestScanner scanner_;
};

TEST_F(KeyboardScannerTest, TypedCodesArriveWholeWithoutTheirEnter) {
    const std::string gs = "\x1D";
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<DeliveredMessage> expected;
    };
    // The reports carry usage codes: 0x04 to 0x06 are a to c, 0x28 is Enter, 0x58 the keypad's
    // Enter. In the two-key case {0x04, 0x05} types ab, and the {0x05} after it only lets a go, so
    // b must not be typed twice. A 4096th byte is lost and turns the status to 1.
    const Case cases[] = {
        {"every printable ASCII character", {"scan " + PrintableAscii()}, {{PrintableAscii(), 0}}},
        {"two codes, in order", {"scan 0123456789", "scan abc"}, {{"0123456789", 0}, {"abc", 0}}},
        {"GS by Alt+0029", {"scanhex 3031 1D 3137"}, {{"01" + gs + "17", 0}}},
        {"beyond ASCII as UTF-8", {"scan caf\xC3\xA9 \xE2\x82\xAC"}, {{"caf\xC3\xA9 \xE2\x82\xAC", 0}}},
        {"two keys down in one report, then the keypad's Enter",
         {KeyReportCommand(0, {0x04, 0x05}), KeyReportCommand(0, {0x05}), KeyReportCommand(0, {}),
          KeyReportCommand(0, {0x58}), KeyReportCommand(0, {})},
         {{"ab", 0}}},
        {"stray releases before, inside and after a code",
         {KeyReportCommand(0, {}), KeyReportCommand(0x02, {}), KeyReportCommand(0, {0x06}), KeyReportCommand(0, {}),
          KeyReportCommand(0, {}), KeyReportCommand(0, {0x28}), KeyReportCommand(0, {}), KeyReportCommand(0, {})},
         {{"c", 0}}},
        {"4095 bytes", {"scan " + Letters(4095)}, {{Letters(4095), 0}}},
        {"4096 bytes: the last is dropped", {"scan " + Letters(4096)}, {{Letters(4095), 1}}},
    };
    // The cases share one open device, so a key or byte left over from one would spoil the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCollected();
        EXPECT_EQ(Deliver(c.commands, c.expected.size()), c.expected);
    }
}

TEST_F(KeyboardScannerTest, RefusesCommandsAndSerialNumberSendingNothing) {
    EXPECT_FALSE(WriteUsb("hi", 2));
    char sn[SCANWIRE_SERIAL_NUMBER_LENGTH] = {};
    // Starts at -1 so that the 0 below proves the failing call wrote it.
    int snLength = -1;
    EXPECT_FALSE(GetDeviceSn(sn, &snLength));
    EXPECT_EQ(snLength, 0);
    EXPECT_TRUE(ConnectStaus());
    EXPECT_EQ(Deliver({"scan after"}, 1), (std::vector<DeliveredMessage>{{"after", 0}}));
    EXPECT_EQ(scanner_.events().Lines("out").size(), 0u);
}

TEST_F(KeyboardScannerTest, UnpluggedAndPluggedBackItTypesOn) {
    EXPECT_EQ(Deliver({"scan before"}, 1), (std::vector<DeliveredMessage>{{"before", 0}}));
    // Unplugged with a key down: after the replug the same key types again.
    scanner_.Run(KeyReportCommand(0, {0x04}));
    UnplugAndSettle(scanner_);
    EXPECT_FALSE(ConnectStaus());
    scanner_.Run("plug");
    // The open in SetUp already logged one "opened", so only a count of 2 waits for the replug.
    ASSERT_TRUE(scanner_.events().WaitFor("opened", 5s, 2));
    ASSERT_TRUE(WaitUntilBack());
    // The a left unfinished by the unplug may have been collected. "after" begins with the same
    // key: were it still taken to be down, "fter" would arrive.
    ClearCollected();
    EXPECT_EQ(Deliver({"scan after"}, 1), (std::vector<DeliveredMessage>{{"after", 0}}));
}

class CtrlKeyboardScannerTest : public KeyboardScannerTest {
protected:
    CtrlKeyboardScannerTest() : KeyboardScannerTest(KeyboardScanner(sim::ControlKeys::Ctrl)) {}
};

TEST_F(CtrlKeyboardScannerTest, GsByCtrlBracket) {
    // Ctrl with ] (0x5D) gives 0x5D & 0x1F = 0x1D. The literal is split because a hex escape takes
    // in every hex digit that follows: \x1D17 would be one escape.
    EXPECT_EQ(Deliver({"scanhex 3031 1D 3137 1D 41"}, 1), (std::vector<DeliveredMessage>{{"01\x1D"
                                                                                          "17\x1D"
                                                                                          "A",
                                                                                          0}}));
}

class NoEnterKeyboardScannerTest : public KeyboardScannerTest {
protected:
    NoEnterKeyboardScannerTest() : KeyboardScannerTest(KeyboardScanner(sim::ControlKeys::AltKeypad, false)) {}
};

TEST_F(NoEnterKeyboardScannerTest, CodeWithoutItsEnterComesIncompleteAtTheTimeOut) {
    ASSERT_TRUE(SetReceiveTimeOut(100));
    scanner_.Run("scan 12345");
    // Read after the keys were sent, when the time-out may already be running; hence 90 ms below
    // and not the full 100.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 90ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"12345", 1}}));
}

class PausingKeyboardScannerTest : public KeyboardScannerTest {
protected:
    // Static because it is called before the base class is constructed.
    static sim::VirtualScannerOptions Pausing() {
        auto options = KeyboardScanner();
        options.keyPause = 40ms;
        return options;
    }
    PausingKeyboardScannerTest() : KeyboardScannerTest(Pausing()) {}
};

// Each key restarts the time-out: keys 40 ms apart make a whole code however
// long it takes, under a time-out of 100 ms.
TEST_F(PausingKeyboardScannerTest, KeysWithinTheTimeOutOfEachOtherMakeOneCode) {
    ASSERT_TRUE(SetReceiveTimeOut(100));
    const auto start = std::chrono::steady_clock::now();
    scanner_.Run("scan 12345");  // five keys and Enter: five pauses
    ASSERT_TRUE(WaitForCollected(1));
    // Five pauses of 40 ms make 200, twice the time-out: a clock started once at the first key
    // would have cut the code.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    // Longer than the time-out, so a leftover piece would have been delivered by now and show up
    // below.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"12345", 0}}));
}

}  // namespace
}  // namespace scanwire::testing
