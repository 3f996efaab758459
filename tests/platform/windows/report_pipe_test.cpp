// The HID device's overlapped reads and writes, on a message-mode named pipe
// that stands in for the HID class driver: one message is one report. The
// scanner's end takes what it is sent into a buffer; the device's end has
// none, so a write stays under way until the scanner reads it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/hid/hid_device.h"
#include "platform/windows/hid/hid_sdk.h"

namespace scanwire::platform::windows_os {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct PipeWire {
    std::unique_ptr<Device> device;
    os::UniqueHandle scanner;  // synchronous
};

PipeWire Connect(ReportLengths lengths) {
    static int made = 0;
    const std::wstring name = L"\\\\.\\pipe\\scanwire-report-pipe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made);
    os::UniqueHandle host(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0, nullptr));
    EXPECT_TRUE(host);
    os::UniqueHandle scanner(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(scanner);
    return {MakeHidDevice(std::move(host), lengths), std::move(scanner)};
}

void Send(const os::UniqueHandle& scanner, const Bytes& report) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(scanner.get(), report.data(), static_cast<DWORD>(report.size()), &written, nullptr));
    ASSERT_EQ(written, report.size());
}

Bytes Receive(const os::UniqueHandle& scanner) {
    Bytes message(256);
    DWORD got = 0;
    if (!::ReadFile(scanner.get(), message.data(), static_cast<DWORD>(message.size()), &got, nullptr)) return {};
    message.resize(got);
    return message;
}

// A device on a pipe of 8-byte reports, and an event for it to signal.
class ReportPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(wire_.device, nullptr);
        ASSERT_TRUE(event_);
    }

    Device& device() { return *wire_.device; }

    // A read that is under way or done, carried to its end.
    ReadResult Finish(ReadResult read) {
        if (read.progress == ReadProgress::Queued) read = device().WaitRead(*event_, 5s);
        return read;
    }

    // A write that is under way or done, carried to its end.
    WriteResult Finish(WriteResult write) {
        if (write.progress == WriteProgress::Queued) write = device().WaitWrite(*event_, 5s);
        return write;
    }

    PipeWire wire_ = Connect({8, 8});
    std::optional<Event> event_ = Event::Create();
};

TEST_F(ReportPipeTest, ReadsDeliverOneWholeReportEach) {
    std::array<std::uint8_t, 8> report{};

    // One waiting before the read, one arriving while it is outstanding.
    Send(wire_.scanner, {1, 'w', 'a', 'i', 't', 'i', 'n', 'g'});
    auto read = Finish(device().BeginRead(report));
    ASSERT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + read.byteCount), (Bytes{1, 'w', 'a', 'i', 't', 'i', 'n', 'g'}));

    ASSERT_EQ(device().BeginRead(report).progress, ReadProgress::Queued);
    Send(wire_.scanner, {2, 'l', 'a', 't', 'e', 'r', 0, 0});
    read = device().WaitRead(*event_, 5s);
    ASSERT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + read.byteCount), (Bytes{2, 'l', 'a', 't', 'e', 'r', 0, 0}));
}

TEST_F(ReportPipeTest, ReportLongerThanTheCallersBufferGivesItsTrueLength) {
    std::array<std::uint8_t, 4> report{};
    Send(wire_.scanner, {1, 2, 3, 4, 5, 6, 7, 8});
    const auto read = Finish(device().BeginRead(report));
    ASSERT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(read.byteCount, 8u);
    EXPECT_EQ(Bytes(report.begin(), report.end()), (Bytes{1, 2, 3, 4}));
}

TEST_F(ReportPipeTest, ReportThatCameAsTheReadWasCancelledIsReadNext) {
    std::array<std::uint8_t, 8> report{};
    ASSERT_EQ(device().BeginRead(report).progress, ReadProgress::Queued);
    Send(wire_.scanner, {3, 'r', 'a', 'c', 'e', 0, 0, 0});
    // The report has completed the outstanding read by now, or is waiting in
    // the pipe; either way it is the next one read, whole.
    device().CancelRead();
    report.fill(0xee);
    const auto read = Finish(device().BeginRead(report));
    ASSERT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + read.byteCount), (Bytes{3, 'r', 'a', 'c', 'e', 0, 0, 0}));
}

TEST_F(ReportPipeTest, ReadSaysGoneOnceTheScannerHasGone) {
    std::array<std::uint8_t, 8> report{};
    ASSERT_EQ(device().BeginRead(report).progress, ReadProgress::Queued);
    wire_.scanner = os::UniqueHandle();
    EXPECT_EQ(device().WaitRead(*event_, 5s).progress, ReadProgress::Gone);
    EXPECT_EQ(device().BeginRead(report).progress, ReadProgress::Gone);
}

TEST_F(ReportPipeTest, WriteSendsTheDeclaredLengthAndCountsTheCallersBytes) {
    struct Case {
        Bytes report;
        Bytes sent;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{0, 9, 9}, {0, 9, 9, 0, 0, 0, 0, 0}},  // the class driver takes only whole reports
    };
    for (const auto& [report, sent] : cases) {
        auto received = std::async(std::launch::async, [&] { return Receive(wire_.scanner); });
        event_->Reset();
        const auto write = Finish(device().BeginWrite(report, *event_));
        ASSERT_EQ(write.progress, WriteProgress::Completed);
        EXPECT_EQ(write.byteCount, report.size());
        EXPECT_EQ(received.get(), sent);
    }
}

TEST_F(ReportPipeTest, WriteRefusedWhenItCannotBeOneReport) {
    const std::pair<ReportLengths, std::size_t> cases[] = {
        {{8, 0}, 1},  // no output report
        {{8, 8}, 9},  // longer than the output report
        {{8, 8}, 0},
    };
    for (const auto& [lengths, size] : cases) {
        auto wire = Connect(lengths);
        ASSERT_NE(wire.device, nullptr);
        const Bytes report(size, 1);
        EXPECT_EQ(wire.device->BeginWrite(report, *event_).progress, WriteProgress::Failed) << size;
        EXPECT_FALSE(event_->Wait(0ms));
    }
}

TEST_F(ReportPipeTest, WriteNotTakenIsGivenUpAndTheNextStartsAfresh) {
    ASSERT_EQ(device().BeginWrite(Bytes{0, 'o', 'l', 'd', 0, 0, 0, 0}, *event_).progress, WriteProgress::Queued);
    EXPECT_EQ(device().WaitWrite(*event_, 100ms).progress, WriteProgress::Queued);
    device().CancelWrite();

    // The given-up report never reaches the scanner; the next one does.
    auto received = std::async(std::launch::async, [&] { return Receive(wire_.scanner); });
    event_->Reset();
    const auto write = Finish(device().BeginWrite(Bytes{0, 'n', 'e', 'w', 0, 0, 0, 0}, *event_));
    ASSERT_EQ(write.progress, WriteProgress::Completed);
    EXPECT_EQ(received.get(), (Bytes{0, 'n', 'e', 'w', 0, 0, 0, 0}));
}

}  // namespace
}  // namespace scanwire::platform::windows_os
