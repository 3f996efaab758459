// The Linux report device, fed through a socket pair that stands in for a
// hidraw node or a virtual scanner: one packet is one report.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/report_device.h"

namespace scanwire::platform::linux_os {
namespace {

using namespace std::chrono_literals;

struct Wire {
    std::unique_ptr<ReportDevice> device;
    UniqueFd scanner;  // the device's side
};

Wire Connect(Transport transport, bool usesReportIds) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    descriptor::ReportLengths lengths{64, 64, usesReportIds};
    return {std::make_unique<ReportDevice>(transport, UniqueFd(pair[0]), lengths), UniqueFd(pair[1])};
}

void Send(const UniqueFd& scanner, std::vector<std::uint8_t> report) {
    ASSERT_EQ(::send(scanner.get(), report.data(), report.size(), 0),
              static_cast<ssize_t>(report.size()));
}

TEST(ReportDevice, ReportIdComesFirstWhetherOrNotTheDeviceSendsIt) {
    struct Case {
        const char* name;
        Transport transport;
        bool usesReportIds;
        std::vector<std::uint8_t> sent, read;
    };
    const Case cases[] = {
        {"hidraw, numbered reports", Transport::Hidraw, true, {2, 0xAA, 0xBB}, {2, 0xAA, 0xBB}},
        {"hidraw, no report IDs", Transport::Hidraw, false, {0xAA, 0xBB}, {0, 0xAA, 0xBB}},
        {"virtual scanner", Transport::VirtualSocket, false, {2, 0xAA}, {2, 0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wire = Connect(c.transport, c.usesReportIds);
        std::array<std::uint8_t, 64> buffer{};
        EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Queued);
        Send(wire.scanner, c.sent);
        auto wake = Event::Create();
        const auto read = wire.device->WaitRead(*wake, 1s);
        ASSERT_EQ(read.progress, ReadProgress::Completed);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + read.byteCount), c.read);
    }
}

TEST(ReportDevice, VirtualReportLongerThanTheBufferShowsItsTrueLength) {
    auto wire = Connect(Transport::VirtualSocket, true);
    Send(wire.scanner, std::vector<std::uint8_t>(65, 2));
    std::array<std::uint8_t, 64> buffer{};
    const auto read = wire.device->BeginRead(buffer);
    EXPECT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(read.byteCount, 65u);
}

TEST(ReportDevice, WaitEndsOnWakeTimeOutOrHangUp) {
    auto wire = Connect(Transport::VirtualSocket, true);
    auto wake = Event::Create();
    std::array<std::uint8_t, 64> buffer{};
    ASSERT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Queued);

    EXPECT_EQ(wire.device->WaitRead(*wake, 20ms).progress, ReadProgress::Queued);  // time-out

    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        wake->Set();
    });
    EXPECT_EQ(wire.device->WaitRead(*wake, std::nullopt).progress, ReadProgress::Queued);
    waker.join();
    wake->Reset();

    // A report that is there wins over a wake-up that came with it.
    Send(wire.scanner, {2, 1});
    wake->Set();
    EXPECT_EQ(wire.device->WaitRead(*wake, std::nullopt).progress, ReadProgress::Completed);
    wake->Reset();

    wire.device->CancelRead();
    ASSERT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Queued);
    wire.scanner.Reset();  // the device goes away
    EXPECT_EQ(wire.device->WaitRead(*wake, std::nullopt).progress, ReadProgress::Failed);
    EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Failed);
}

}  // namespace
}  // namespace scanwire::platform::linux_os
