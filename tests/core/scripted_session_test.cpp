// The library's own functions on a state of the test's and a scripted
// device: reading and joining, the receive time-out, command reports and
// the serial-number exchange, with no socket, kernel or global state.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/library_state.h"
#include "core/lifecycle.h"
#include "message_collector.h"
#include "scripted_device.h"
#include "wire/command_report.h"
#include "wire/scan_data_report.h"
#include "wire/serial_number_frames.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// interfaces_ has to carry these same two IDs in its path text, vid_12ab and pid_00cd, or SetUp
// cannot open the scanner.
constexpr int Vid = 0x12AB;
constexpr int Pid = 0x00CD;

// Cuts text into the input reports a scanner would send for it. The first report of a long text
// carries 56 bytes of it, so 100 bytes give two reports, of 56 and 44.
std::vector<Report> ScanReports(const std::string& text) {
    return wire::CutIntoScanDataReports(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                        wire::ScanDataReportLength);
}

class ScriptedSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCollected();
        ASSERT_TRUE(scanwire::OpenDefaultScanner(lib_, interfaces_, Vid, Pid));
        SetMessageCallback(lib_, CollectMessage);
    }
    void TearDown() override { CloseDefaultScanner(lib_); }

    std::shared_ptr<DeviceScript> script_ = std::make_shared<DeviceScript>();
    ScriptedInterfaces interfaces_{"/dev/scripted#vid_12ab&pid_00cd", script_, {64, 64}};
    LibraryState lib_;
};

TEST_F(ScriptedSessionTest, JoinsFragmentsIntoMessagesInOrder) {
    const std::string longScan(150, 'x');
    auto reports = ScanReports(longScan);
    // 56 + 56 + 38 bytes. The short scan follows in the same delivery, so the joiner has to find
    // the boundary between the third and fourth reports.
    ASSERT_EQ(reports.size(), 3u);
    const auto shortScan = ScanReports("short");
    reports.insert(reports.end(), shortScan.begin(), shortScan.end());
    script_->Deliver(reports);

    ASSERT_TRUE(WaitForCollected(2));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{longScan, SCANWIRE_MESSAGE_COMPLETE},
                                                          {"short", SCANWIRE_MESSAGE_COMPLETE}}));
}

TEST_F(ScriptedSessionTest, LateFragmentEndsTheMessageIncompleteNoEarlierThanTheTimeOut) {
    ASSERT_TRUE(SetMessageTimeOut(lib_, 60));
    const auto reports = ScanReports(std::string(100, 'y'));
    const auto sent = Clock::now();
    script_->Deliver({reports.front()});
    ASSERT_TRUE(WaitForCollected(1));
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(60));
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{std::string(56, 'y'), SCANWIRE_MESSAGE_INCOMPLETE}}));

    // The setting belongs to the library, not to the device.
    CloseDefaultScanner(lib_);
    ASSERT_TRUE(scanwire::OpenDefaultScanner(lib_, interfaces_, Vid, Pid));
    EXPECT_EQ(lib_.ReceiveTimeOut.load(), 60);
}

// The next fragment is already queued when the deadline comes, but the
// reader has not run to take it: it belongs to its message, which is whole.
TEST_F(ScriptedSessionTest, FragmentWaitingAtTheDeadlineJoinsItsMessage) {
    ASSERT_TRUE(SetMessageTimeOut(lib_, 50));
    const std::string scan(100, 'q');
    const auto reports = ScanReports(scan);
    ASSERT_EQ(reports.size(), 2u);
    script_->Deliver({reports.front()});
    std::this_thread::sleep_for(20ms);
    // Queued about 20 ms into the 50 ms wait with no wake, so the read finds it only when the
    // time-out ends that wait.
    script_->QueueUnseen({reports.back()});

    ASSERT_TRUE(WaitForCollected(1));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{scan, SCANWIRE_MESSAGE_COMPLETE}}));
}

TEST_F(ScriptedSessionTest, CommandGoesOutAsReportsTheScannerJoinsBack) {
    std::vector<std::uint8_t> command(130);
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(WriteCommand(lib_, command.data(), command.size()));

    const auto written = script_->Written();
    ASSERT_EQ(written.size(), 3u);
    wire::CommandJoiner joiner(64);
    std::optional<std::vector<std::uint8_t>> joined;
    // joined keeps only the last result, so the comparison holds only if the third report
    // completes the command.
    for (const auto& report : written) joined = joiner.Take(report);
    EXPECT_EQ(joined, command);

    // A report taken short fails the command at that report.
    script_->OnWrite([](std::span<const std::uint8_t> report) { return report.size() - 1; });
    EXPECT_FALSE(WriteCommand(lib_, command.data(), command.size()));
    // Three reports from the first command and the one taken short; the second command's other two
    // are not sent.
    EXPECT_EQ(script_->Written().size(), 4u);
}

TEST_F(ScriptedSessionTest, SerialAnswerIsTakenOutWhileScansStillArrive) {
    // The 0x10 is a DLE, which the frame doubles, so the serial comes back right only if the
    // answer is unstuffed.
    const std::array<std::uint8_t, 16> serial{'S', 'C', 'R', 'I', 'P', 'T', 0x10, '-', '0', '0', '0', '0', '0', '0', '0', '7'};
    wire::CommandJoiner joiner(64);
    script_->OnWrite([&](std::span<const std::uint8_t> report) {
        const auto command = joiner.Take(report);
        if (command && wire::IsSnRequest(*command)) {
            // A scan arrives just before the answer.
            auto reports = ScanReports("scan meanwhile");
            for (auto& answer : wire::CutIntoScanDataReports(wire::BuildSnAnswer(serial), 64)) {
                reports.push_back(std::move(answer));
            }
            // Runs inside the write of the request, so the answer can be there before the caller
            // starts to wait for it.
            script_->Deliver(reports);
        }
        return report.size();
    });

    char sn[16] = {};
    int snLength = 0;
    ASSERT_TRUE(ReadSerialNumber(lib_, sn, &snLength));
    EXPECT_EQ(snLength, 16);
    EXPECT_TRUE(std::equal(serial.begin(), serial.end(), reinterpret_cast<const std::uint8_t*>(sn)));
    // Sends a second request through the same handler, which is why the scan is expected twice
    // below; neither answer may reach the callback.
    EXPECT_TRUE(ScannerAnswers(lib_));

    ASSERT_TRUE(WaitForCollected(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"scan meanwhile", SCANWIRE_MESSAGE_COMPLETE},
                                                          {"scan meanwhile", SCANWIRE_MESSAGE_COMPLETE}}));
}

// A write the device has not finished when it closes ends on the session's
// event: the device goes before the events its operations use.
TEST_F(ScriptedSessionTest, WriteUnderWayAtCloseEndsOnALiveEvent) {
    script_->HoldWrites();
    EXPECT_FALSE(WriteCommand(lib_, "x", 1));
    CloseDefaultScanner(lib_);
    EXPECT_EQ(script_->HeldWriteEndedOnItsEvent(), true);
}

// A device whose reads fail but that is not gone: retried ever more slowly,
// so it wakes the reader a few times a second rather than two hundred, and
// the pause still ends at the close.
TEST_F(ScriptedSessionTest, ReadsThatKeepFailingAreRetriedEverMoreSlowly) {
    script_->FailReads();
    std::this_thread::sleep_for(1s);  // the pause has grown to its longest
    const int before = script_->ReadsBegun();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(script_->ReadsBegun() - before, 10);
    const auto start = Clock::now();
    CloseDefaultScanner(lib_);
    EXPECT_LT(Clock::now() - start, 200ms);
}

TEST(ScriptedSession, NothingWithoutADevice) {
    LibraryState lib;
    auto script = std::make_shared<DeviceScript>();
    const ScriptedInterfaces otherIds("/dev/scripted#vid_0001&pid_0002", script, {64, 64});
    EXPECT_FALSE(scanwire::OpenDefaultScanner(lib, otherIds, Vid, Pid));
    EXPECT_FALSE(lib.scanner);
    char sn[16];
    int snLength = 7;
    EXPECT_FALSE(ReadSerialNumber(lib, sn, &snLength));
    EXPECT_EQ(snLength, 0);
    EXPECT_FALSE(WriteCommand(lib, "x", 1));
    EXPECT_FALSE(ScannerAnswers(lib));
}

}  // namespace
}  // namespace scanwire::testing
