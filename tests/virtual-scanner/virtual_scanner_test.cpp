// The scanner itself through its socket: hosts coming and going, the queue
// kept for them, and the load tests' way in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "descriptor/report_descriptor.h"
#include "bare_host.h"
#include "link/protocol.h"
#include "wire/scan_data_report.h"
#include "virtual_scanner.h"

namespace scanwire::sim {
namespace {

using namespace std::chrono_literals;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(VirtualScanner, HostLifecycle) {
    auto options = OwnOptions();
    options.outputLength = 32;
    EventLog events;
    VirtualScanner scanner(options, events.Sink());
    const std::string path = scanner.Path();
    ASSERT_EQ(events.Next(), "ready " + path);

    // Reports made while no host has the device open wait for the first one.
    ASSERT_EQ(scanner.Execute("report 0102"), "");
    ASSERT_EQ(scanner.Execute("scan abc"), "");

    Host host = OpenHost(path);
    ASSERT_TRUE(host.socket);
    const auto lengths = descriptor::ParseReportLengths(host.descriptor);
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->input, 64);
    EXPECT_EQ(lengths->output, 32);
    EXPECT_EQ(events.Next(), "opened");

    EXPECT_EQ(Receive(host.socket.get()), (Bytes{0x01, 0x02}));
    auto scanned = Receive(host.socket.get());
    ASSERT_TRUE(scanned.has_value());
    ASSERT_EQ(scanned->size(), 64u);
    EXPECT_EQ((*scanned)[1], 3);
    EXPECT_EQ(Bytes(scanned->begin() + 5, scanned->begin() + 8), BytesOf("abc"));

    // While one host has it, the device is busy for everyone else.
    UniqueFd intruder = Connect(path);
    ASSERT_TRUE(intruder);
    EXPECT_TRUE(HungUp(intruder.get()));

    Bytes output(32, 0);
    output[0] = 0xFD;
    output[1] = 0xA5;
    ASSERT_EQ(::send(host.channel.get(), output.data(), output.size(), MSG_NOSIGNAL), 32);
    EXPECT_EQ(events.Next(), "out FDA5" + std::string(60, '0'));
    EXPECT_EQ(Receive(host.channel.get()), (Bytes{32, 0, 0, 0}));

    ASSERT_EQ(scanner.Execute("unplug"), "");
    EXPECT_EQ(events.Next(), "closed");
    EXPECT_TRUE(HungUp(host.socket.get()));
    EXPECT_TRUE(HungUp(host.channel.get()));
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(Connect(path));
    EXPECT_NE(scanner.Execute("scan lost"), "") << "nothing takes reports while unplugged";

    ASSERT_EQ(scanner.Execute("plug"), "");
    EXPECT_EQ(events.Next(), "ready " + path);
    host = OpenHost(path);
    ASSERT_TRUE(host.socket);
    EXPECT_EQ(events.Next(), "opened");

    // A host that closes and opens again at once gets back in.
    host = Host{};
    host = OpenHost(path);
    ASSERT_TRUE(host.socket);
    EXPECT_EQ(events.Next(), "closed");
    EXPECT_EQ(events.Next(), "opened");
    ASSERT_EQ(scanner.Execute("report 09"), "");
    EXPECT_EQ(Receive(host.socket.get()), (Bytes{0x09}));
}

TEST(VirtualScanner, SlowHostLosesNothing) {
    EventLog events;
    VirtualScanner scanner(OwnOptions(), events.Sink());
    ASSERT_EQ(events.Next(), "ready " + scanner.Path());
    Host host = OpenHost(scanner.Path());
    ASSERT_TRUE(host.socket);
    ASSERT_EQ(events.Next(), "opened");

    // Far more reports than socket and queue hold together.
    constexpr std::size_t reportCount = 4000;
    std::string text(reportCount * 56, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26 + i / 56 % 5);

    std::atomic<bool> reading{false};
    std::vector<Bytes> received;
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        reading = true;
        while (received.size() < reportCount) {
            auto report = Receive(host.socket.get());
            if (!report) break;
            received.push_back(std::move(*report));
        }
    });
    EXPECT_EQ(scanner.Execute("scan " + text), "");
    EXPECT_TRUE(reading) << "the scan finished before the host read: it cannot have waited";
    reader.join();
    ASSERT_EQ(received.size(), reportCount);
    EXPECT_EQ(Reassemble(received), BytesOf(text));
    EXPECT_EQ(received.back().back(), 0);
}

// The load tests' way in: many messages in one call, each report passing
// the hook, which may change it, on its way out.
TEST(VirtualScanner, SendMessagesCutsEachMessageAndHooksEveryReport) {
    auto options = OwnOptions();
    std::atomic<int> hooked{0};
    options.hooks.beforeSend = [&](std::span<std::uint8_t> report) {
        ++hooked;
        report[wire::FragmentOffset] = '#';
    };
    EventLog events;
    VirtualScanner scanner(options, events.Sink());
    ASSERT_EQ(events.Next(), "ready " + scanner.Path());
    Host host = OpenHost(scanner.Path());
    ASSERT_TRUE(host.socket);
    ASSERT_EQ(events.Next(), "opened");

    const std::vector<Bytes> messages{BytesOf("ab"), Bytes(60, 'c'), {}};
    std::vector<Bytes> expected;
    for (const Bytes& message : messages) {
        for (Bytes report : wire::CutIntoScanDataReports(message, options.inputLength)) {
            report[wire::FragmentOffset] = '#';
            expected.push_back(std::move(report));
        }
    }
    ASSERT_EQ(scanner.SendMessages(messages), "");
    std::vector<Bytes> received;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto report = Receive(host.socket.get());
        ASSERT_TRUE(report.has_value());
        received.push_back(std::move(*report));
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(hooked, static_cast<int>(expected.size()));
}

TEST(VirtualScanner, QueueForAbsentHostIsBounded) {
    EventLog events;
    VirtualScanner scanner(OwnOptions(), events.Sink());
    ASSERT_EQ(events.Next(), "ready " + scanner.Path());

    const std::size_t limit = link::QueuedReports;
    const std::string error = scanner.Execute("scan " + std::string((limit + 2) * 56, 'q'));
    EXPECT_NE(error.find("2 reports of " + std::to_string(limit + 2) + " dropped"), std::string::npos) << error;

    // A host that leaves while a scan waits for room ends the wait.
    Host host = OpenHost(scanner.Path());
    ASSERT_TRUE(host.socket);
    ASSERT_EQ(events.Next(), "opened");
    std::thread leaver([&] {
        std::this_thread::sleep_for(200ms);
        host = Host{};
    });
    EXPECT_NE(scanner.Execute("scan " + std::string(4000 * 56, 'w')), "");
    leaver.join();
    EXPECT_EQ(events.Next(), "closed");

    // The next host finds the queue full, then the reports made after it
    // came, in order.
    host = OpenHost(scanner.Path());
    ASSERT_TRUE(host.socket);
    ASSERT_EQ(events.Next(), "opened");
    ASSERT_EQ(scanner.Execute("report 0A"), "");
    std::size_t queued = 0;
    for (;;) {
        auto report = Receive(host.socket.get());
        ASSERT_TRUE(report.has_value());
        if (*report == Bytes{0x0A}) break;
        ++queued;
    }
    EXPECT_EQ(queued, limit);
}

}  // namespace
}  // namespace scanwire::sim
