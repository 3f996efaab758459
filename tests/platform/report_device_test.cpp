// The Linux report device, fed through a socket pair that stands in for a
// hidraw node or a virtual scanner: one packet is one report.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/hidraw/hidraw_device.h"
#include "platform/linux/virtual/link_devices.h"

namespace scanwire::platform::linux_os {
namespace {

using namespace std::chrono_literals;

enum class Transport { Hidraw, VirtualSocket };

struct Wire {
    std::unique_ptr<Device> device;
    os::UniqueFd scanner;  // the device's side
    os::UniqueFd channel;  // the device's side of a virtual scanner's output channel
};

std::pair<os::UniqueFd, os::UniqueFd> SocketPair(bool blocking = false) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0, pair), 0);
    return {os::UniqueFd(pair[0]), os::UniqueFd(pair[1])};
}

// `hostSideFull`: the host's side has no room left, as a device that takes
// no reports. `blockingHost`: a write then blocks in the kernel, as hidraw's
// does whatever the file's mode.
Wire Connect(Transport transport, bool usesReportIds, bool hostSideFull = false, bool blockingHost = false) {
    auto [host, scanner] = SocketPair(blockingHost);
    auto [hostChannel, scannerChannel] = SocketPair();
    if (hostSideFull) {
        const std::uint8_t filler[64]{};
        while (::send(host.get(), filler, sizeof filler, MSG_DONTWAIT) > 0) {
        }
    }
    descriptor::ReportLengths lengths{64, 64, usesReportIds};
    auto device = transport == Transport::Hidraw
                      ? MakeHidrawDevice(std::move(host), lengths)
                      : MakeVirtualScannerDevice(std::move(host), ReportLengths{64, 64}, std::move(hostChannel));
    return {std::move(device), std::move(scanner), std::move(scannerChannel)};
}

std::vector<std::uint8_t> Receive(const os::UniqueFd& from, std::chrono::milliseconds limit = 1s) {
    pollfd ready{from.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1) return {};
    std::vector<std::uint8_t> packet(256);
    const ssize_t got = ::recv(from.get(), packet.data(), packet.size(), MSG_DONTWAIT);
    packet.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return packet;
}

void Ack(const os::UniqueFd& channel, std::uint32_t bytes) {
    const std::uint8_t ack[4] = {static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8), 0, 0};
    ASSERT_EQ(::send(channel.get(), ack, sizeof ack, 0), 4);
}

void Send(const os::UniqueFd& scanner, std::vector<std::uint8_t> report) {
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

// hidraw, like a packet socket read with read(), cuts a longer report to the
// buffer without a word; the count must still show it longer.
TEST(ReportDevice, ReportLongerThanTheBufferIsNeverCountedAsFitting) {
    struct Case {
        const char* name;
        Transport transport;
        bool usesReportIds;
        std::size_t sent;
    };
    const Case cases[] = {
        {"virtual scanner", Transport::VirtualSocket, true, 65},
        {"hidraw, numbered reports", Transport::Hidraw, true, 65},
        {"hidraw, numbered reports, far longer", Transport::Hidraw, true, 200},
        {"hidraw, no report IDs", Transport::Hidraw, false, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wire = Connect(c.transport, c.usesReportIds);
        std::vector<std::uint8_t> sent(c.sent);
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i + 1);
        Send(wire.scanner, sent);
        std::array<std::uint8_t, 64> buffer{};
        const auto read = wire.device->BeginRead(buffer);
        EXPECT_EQ(read.progress, ReadProgress::Completed);
        EXPECT_GT(read.byteCount, buffer.size());
        const std::size_t idBytes = c.usesReportIds ? 0 : 1;
        EXPECT_TRUE(std::equal(buffer.begin() + idBytes, buffer.end(), sent.begin())) << "the buffer holds its start";
    }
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
    wire.scanner.Reset();  // the device goes away: gone, not a failure that may pass
    EXPECT_EQ(wire.device->WaitRead(*wake, std::nullopt).progress, ReadProgress::Gone);
    EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Gone);
}

TEST(ReportDevice, HidrawWritesTheWholeReportWithoutAnIdTheDeviceDoesNotUse) {
    struct Case {
        const char* name;
        bool usesReportIds;
        std::vector<std::uint8_t> written, received;
    };
    const Case cases[] = {
        {"numbered reports", true, {0xFD, 1, 0xFF, 0x41, 0}, {0xFD, 1, 0xFF, 0x41, 0}},
        // hidraw drops a leading 0 before the report reaches the device.
        {"no report IDs", false, {0xFD, 1, 0xFF, 0x41, 0}, {0, 1, 0xFF, 0x41, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wire = Connect(Transport::Hidraw, c.usesReportIds);
        auto finished = Event::Create();
        ASSERT_NE(wire.device->BeginWrite(c.written, *finished).progress, WriteProgress::Failed);
        const auto write = wire.device->WaitWrite(*finished, 5s);
        EXPECT_EQ(write.progress, WriteProgress::Completed);
        EXPECT_EQ(write.byteCount, c.written.size());
        EXPECT_EQ(Receive(wire.scanner), c.received);
    }
}

TEST(ReportDevice, HidrawWriteGivenUpNeverGoesOutAndTheNextOneDoes) {
    auto wire = Connect(Transport::Hidraw, true, /*hostSideFull=*/true);
    auto finished = Event::Create();
    const std::vector<std::uint8_t> stalled{0xFD, 1, 0xFF, 0x01, 1}, next{0xFD, 1, 0xFF, 0x02, 0};

    ASSERT_EQ(wire.device->BeginWrite(stalled, *finished).progress, WriteProgress::Queued);
    EXPECT_EQ(wire.device->WaitWrite(*finished, 50ms).progress, WriteProgress::Queued);
    wire.device->CancelWrite();

    // The device takes reports again: only what was queued before arrives,
    // then the next write.
    for (auto packet = Receive(wire.scanner, 50ms); !packet.empty(); packet = Receive(wire.scanner, 50ms)) {
        ASSERT_EQ(packet.size(), 64u) << "the given-up report went out";
    }
    finished->Reset();
    ASSERT_NE(wire.device->BeginWrite(next, *finished).progress, WriteProgress::Failed);
    EXPECT_EQ(wire.device->WaitWrite(*finished, 5s).progress, WriteProgress::Completed);
    EXPECT_EQ(Receive(wire.scanner), next);
    EXPECT_EQ(Receive(wire.scanner, 100ms), std::vector<std::uint8_t>{});
}

TEST(ReportDevice, HidrawWriteStuckInTheKernelIsNeitherCreditedToNorOverwrittenByTheNextOne) {
    ::signal(SIGPIPE, SIG_IGN);  // the stand-in is a socket; a hidraw node raises none
    auto wire = Connect(Transport::Hidraw, true, /*hostSideFull=*/true, /*blockingHost=*/true);
    auto finished = Event::Create();
    const std::vector<std::uint8_t> stuck(5, 0xFD), next(7, 0xFE);

    ASSERT_EQ(wire.device->BeginWrite(stuck, *finished).progress, WriteProgress::Queued);
    EXPECT_EQ(wire.device->WaitWrite(*finished, 50ms).progress, WriteProgress::Queued);
    wire.device->CancelWrite();
    finished->Reset();
    ASSERT_EQ(wire.device->BeginWrite(next, *finished).progress, WriteProgress::Queued);

    // Room again: the given-up write ends in the kernel with its own bytes,
    // which it may read only now, then the next goes; its wait reports its
    // own count.
    for (auto packet = Receive(wire.scanner); packet.size() != next.size(); packet = Receive(wire.scanner)) {
        ASSERT_FALSE(packet.empty()) << "the next report never went out";
        if (packet.size() == stuck.size()) {
            EXPECT_EQ(packet, stuck);
        }
    }
    const auto write = wire.device->WaitWrite(*finished, 5s);
    EXPECT_EQ(write.progress, WriteProgress::Completed);
    EXPECT_EQ(write.byteCount, next.size());
}

TEST(ReportDevice, HidrawDeviceClosesPromptlyWhileAWriteCannotEnd) {
    ::signal(SIGPIPE, SIG_IGN);
    for (const bool blockingHost : {false, true}) {
        SCOPED_TRACE(blockingHost ? "stuck in the kernel" : "waiting for room");
        auto wire = Connect(Transport::Hidraw, true, /*hostSideFull=*/true, blockingHost);
        auto finished = Event::Create();
        ASSERT_EQ(wire.device->BeginWrite(std::vector<std::uint8_t>{0xFD, 0}, *finished).progress,
                  WriteProgress::Queued);
        EXPECT_EQ(wire.device->WaitWrite(*finished, 50ms).progress, WriteProgress::Queued);
        const auto start = std::chrono::steady_clock::now();
        wire.device.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // The device going away ends a write still in the kernel.
    }
}

// On SOCK_SEQPACKET a read of 0 bytes is an empty record as well as the
// end; only a hang-up with nothing left behind it is the scanner going.
TEST(ReportDevice, VirtualEmptyRecordIsNeitherAReportNorTheEnd) {
    auto wire = Connect(Transport::VirtualSocket, true);
    auto wake = Event::Create();
    std::array<std::uint8_t, 64> buffer{};
    Send(wire.scanner, {});
    EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Queued);
    Send(wire.scanner, {2, 1});
    EXPECT_EQ(wire.device->WaitRead(*wake, 1s).progress, ReadProgress::Completed);

    // Reports behind an empty record are read before the hang-up counts.
    Send(wire.scanner, {});
    Send(wire.scanner, {2, 2});
    wire.scanner.Reset();
    EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Queued);
    const auto read = wire.device->WaitRead(*wake, 1s);
    EXPECT_EQ(read.progress, ReadProgress::Completed);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(wire.device->BeginRead(buffer).progress, ReadProgress::Gone);
}

// A close signals the write's event to end its wait, as it does on hidraw.
TEST(ReportDevice, VirtualWriteWaitEndsWhenItsEventIsSignalled) {
    auto wire = Connect(Transport::VirtualSocket, false);
    auto finished = Event::Create();
    const std::vector<std::uint8_t> report{0xFD, 1, 0xFF, 0x01, 0};
    ASSERT_EQ(wire.device->BeginWrite(report, *finished).progress, WriteProgress::Queued);
    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        finished->Set();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wire.device->WaitWrite(*finished, 5s).progress, WriteProgress::Queued);  // never answered
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    closer.join();
    wire.device->CancelWrite();
}

TEST(ReportDevice, VirtualWriteEndsWithTheScannersAnswerMatchedToItsReport) {
    auto wire = Connect(Transport::VirtualSocket, false);
    auto finished = Event::Create();
    const std::vector<std::uint8_t> first{0xFD, 1, 0xFF, 0x01, 0}, second{0xFD, 1, 0xFF, 0x02, 0};

    // Taken in full.
    ASSERT_EQ(wire.device->BeginWrite(first, *finished).progress, WriteProgress::Queued);
    EXPECT_EQ(Receive(wire.channel), first);
    Ack(wire.channel, 5);
    auto write = wire.device->WaitWrite(*finished, 5s);
    EXPECT_EQ(write.progress, WriteProgress::Completed);
    EXPECT_EQ(write.byteCount, 5u);
    EXPECT_TRUE(finished->Wait(0ms));

    // No answer within the limit: given up. Its late answer is not taken
    // for the next report's.
    finished->Reset();
    ASSERT_EQ(wire.device->BeginWrite(first, *finished).progress, WriteProgress::Queued);
    EXPECT_EQ(wire.device->WaitWrite(*finished, 30ms).progress, WriteProgress::Queued);
    wire.device->CancelWrite();
    ASSERT_EQ(wire.device->BeginWrite(second, *finished).progress, WriteProgress::Queued);
    EXPECT_EQ(Receive(wire.channel), first);
    Ack(wire.channel, 5);
    EXPECT_EQ(wire.device->WaitWrite(*finished, 30ms).progress, WriteProgress::Queued);
    EXPECT_EQ(Receive(wire.channel), second);
    Ack(wire.channel, 4);  // short
    write = wire.device->WaitWrite(*finished, 5s);
    EXPECT_EQ(write.progress, WriteProgress::Completed);
    EXPECT_EQ(write.byteCount, 4u);

    // The scanner goes away. (Cleared first, as the library does before
    // each write: a signal on it ends the wait, as a close's does.)
    finished->Reset();
    ASSERT_EQ(wire.device->BeginWrite(first, *finished).progress, WriteProgress::Queued);
    wire.channel.Reset();
    EXPECT_EQ(wire.device->WaitWrite(*finished, 5s).progress, WriteProgress::Failed);
}

}  // namespace
}  // namespace scanwire::platform::linux_os
