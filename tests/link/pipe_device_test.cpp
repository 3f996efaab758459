// The host's device on a virtual scanner's pipes, against pipes this test
// serves itself: whole reports only, nothing lost to a cancelled read, and
// each ack meeting its own output report.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/protocol.h"
#include "link/windows/pipe_io.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "platform/platform.h"
#include "platform/windows/virtual/pipe_device.h"

namespace scanwire::platform::windows_os {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class PipeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int instance = 0;
        const std::string name = "\\\\.\\pipe\\scanwire-device-test." + std::to_string(::GetCurrentProcessId()) + "." +
                                 std::to_string(instance++);
        inputServer_ = Serve(name);
        outputServer_ = Serve(name + ".out");
        ASSERT_TRUE(inputServer_ && outputServer_);
        os::UniqueHandle input = link::OpenScannerPipe(name, 0);
        os::UniqueHandle output = link::OpenScannerPipe(name + ".out", 0);
        ASSERT_TRUE(input && output);
        device_ = PipeDevice::Make(std::move(input), std::move(output), ReportLengths{64, 64});
        ASSERT_TRUE(device_);
        wake_ = Event::Create();
        finished_ = Event::Create();
        ASSERT_TRUE(wake_ && finished_);
    }

    static os::UniqueHandle Serve(const std::string& name) {
        return os::UniqueHandle(::CreateNamedPipeW(os::Widen(name).c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 65536, 65536, 0,
                                                   nullptr));
    }

    // Blocking, on the test's own (synchronous) server ends.
    static void Write(HANDLE pipe, const Bytes& message) {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
    }
    static Bytes Read(HANDLE pipe) {
        Bytes buffer(4096);
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return {};
        buffer.resize(got);
        return buffer;
    }

    ReadResult ReadWithin(std::span<std::uint8_t> report, std::chrono::milliseconds limit) {
        auto read = device_->BeginRead(report);
        if (read.progress == ReadProgress::Queued) read = device_->WaitRead(*wake_, limit);
        if (read.progress == ReadProgress::Queued) device_->CancelRead();
        return read;
    }

    os::UniqueHandle inputServer_;
    os::UniqueHandle outputServer_;
    std::unique_ptr<PipeDevice> device_;
    std::optional<Event> wake_;
    std::optional<Event> finished_;
};

TEST_F(PipeDeviceTest, LongerReportsAreReadAwayWithTheirTrueLengthAndTheNextStaysWhole) {
    std::array<std::uint8_t, 32> report{};
    Write(inputServer_.get(), Bytes(100, 0x11));
    Write(inputServer_.get(), Bytes(32, 0x22));
    Write(inputServer_.get(), Bytes(5000, 0x33));
    Write(inputServer_.get(), Bytes(3, 0x44));

    const std::pair<std::size_t, std::uint8_t> expected[] = {{100, 0x11}, {32, 0x22}, {5000, 0x33}, {3, 0x44}};
    for (const auto& [length, fill] : expected) {
        SCOPED_TRACE(length);
        const auto read = ReadWithin(report, 1s);
        ASSERT_EQ(read.progress, ReadProgress::Completed);
        EXPECT_EQ(read.byteCount, length);
        EXPECT_EQ(report[0], fill);
    }
}

TEST_F(PipeDeviceTest, AReportThatArrivesAsTheReadIsCancelledIsKeptForTheNextRead) {
    std::array<std::uint8_t, 64> report{};
    ASSERT_EQ(device_->BeginRead(report).progress, ReadProgress::Queued);
    Write(inputServer_.get(), Bytes{0x01, 0x02, 0x03});
    std::this_thread::sleep_for(50ms);  // the read has ended by now
    device_->CancelRead();

    report.fill(0);
    const auto read = device_->BeginRead(report);
    ASSERT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(read.byteCount, 3u);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + 3), (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(PipeDeviceTest, AWakeUpLeavesTheReadOutstandingAndAScannerThatLeavesIsGone) {
    std::array<std::uint8_t, 64> report{};
    ASSERT_EQ(device_->BeginRead(report).progress, ReadProgress::Queued);
    wake_->Set();
    EXPECT_EQ(device_->WaitRead(*wake_, 5s).progress, ReadProgress::Queued);
    wake_->Reset();

    inputServer_.Reset();
    const auto read = device_->WaitRead(*wake_, 5s);
    EXPECT_EQ(read.progress, ReadProgress::Gone);
    EXPECT_EQ(device_->BeginRead(report).progress, ReadProgress::Gone);
}

TEST_F(PipeDeviceTest, EachAckMeetsItsOwnReportAfterAWriteWasGivenUp) {
    // The first report is not answered in time and is given up.
    ASSERT_NE(device_->BeginWrite(Bytes(64, 0xA1), *finished_).progress, WriteProgress::Failed);
    EXPECT_EQ(device_->WaitWrite(*finished_, 50ms).progress, WriteProgress::Queued);
    device_->CancelWrite();
    EXPECT_EQ(Read(outputServer_.get()), Bytes(64, 0xA1));

    ASSERT_NE(device_->BeginWrite(Bytes(64, 0xB2), *finished_).progress, WriteProgress::Failed);
    EXPECT_EQ(Read(outputServer_.get()), Bytes(64, 0xB2));
    // The late answer to the first, then the answer to the second.
    const auto late = link::EncodeAck(11);
    const auto own = link::EncodeAck(63);
    Write(outputServer_.get(), Bytes(late.begin(), late.end()));
    Write(outputServer_.get(), Bytes(own.begin(), own.end()));
    const auto write = device_->WaitWrite(*finished_, 5s);
    ASSERT_EQ(write.progress, WriteProgress::Completed);
    EXPECT_EQ(write.byteCount, 63u);
    EXPECT_TRUE(finished_->Wait(0ms));
}

TEST_F(PipeDeviceTest, AnAnswerThatIsNoAckFailsTheWrite) {
    for (const Bytes& answer : {Bytes{1, 2, 3}, Bytes(5, 0), Bytes(100, 0)}) {
        SCOPED_TRACE(answer.size());
        ASSERT_NE(device_->BeginWrite(Bytes(64, 0xC3), *finished_).progress, WriteProgress::Failed);
        EXPECT_EQ(Read(outputServer_.get()), Bytes(64, 0xC3));
        Write(outputServer_.get(), answer);
        EXPECT_EQ(device_->WaitWrite(*finished_, 5s).progress, WriteProgress::Failed);
    }
}

}  // namespace
}  // namespace scanwire::platform::windows_os
