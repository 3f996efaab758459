// What the virtual link's presentation does for a bare host, the same on
// every platform: the socket on Linux, the pipes on Windows. Hosts coming
// and going, one at a time; the queue kept for them; a slow host losing
// nothing; and the load tests' way in.
#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bare_host.h"
#include "descriptor/report_descriptor.h"
#include "link/protocol.h"
#include "scanner_ids.h"
#include "virtual_test_scanner.h"
#include "wire/scan_data_report.h"

namespace scanwire::testing {
namespace {

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Presentation, HostLifecycle) {
    sim::VirtualScannerOptions options;
    options.outputLength = 32;
    VirtualTestScanner scanner(UniqueIds(), options);
    EventLog& events = scanner.events();
    const std::string where = scanner.scanner().Path();
    ASSERT_EQ(events.Next(), "ready " + where);
    EXPECT_TRUE(Listed(where));

    // Reports made while no host has the device open wait for the first one.
    ASSERT_EQ(scanner.Execute("report 0102"), "");
    ASSERT_EQ(scanner.Execute("scan abc"), "");

    BareHost host = OpenBareHost(where);
    ASSERT_TRUE(host.output);
    const auto lengths = descriptor::ParseReportLengths(host.descriptor);
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->input, 64);
    EXPECT_EQ(lengths->output, 32);
    EXPECT_EQ(events.Next(), "opened");

    EXPECT_EQ(Receive(host.input), (Bytes{0x01, 0x02}));
    auto scanned = Receive(host.input);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(*scanned, wire::CutIntoScanDataReports(BytesOf("abc"), wire::ScanDataReportLength).front());

    // While one host has it, the device is busy for everyone else.
    EXPECT_TRUE(TurnedAway(where));

    Bytes output(32, 0);
    output[0] = 0xFD;
    output[1] = 0xA5;
    ASSERT_TRUE(Send(host.output, output));
    EXPECT_EQ(events.Next(), "out FDA5" + std::string(60, '0'));
    EXPECT_EQ(ReceiveAck(host), 32u);

    ASSERT_EQ(scanner.Execute("unplug"), "");
    EXPECT_EQ(events.Next(), "closed");
    EXPECT_TRUE(HungUp(host.input));
    EXPECT_TRUE(HungUp(host.output));
    EXPECT_FALSE(Listed(where));
    EXPECT_FALSE(Connect(where));
    EXPECT_NE(scanner.Execute("scan lost"), "") << "nothing takes reports while unplugged";

    ASSERT_EQ(scanner.Execute("plug"), "");
    EXPECT_EQ(events.Next(), "ready " + where);
    EXPECT_TRUE(Listed(where));
    host = OpenBareHost(where);
    ASSERT_TRUE(host.output);
    EXPECT_EQ(events.Next(), "opened");

    // A host that closes and opens again at once gets back in.
    host = {};
    host = OpenBareHost(where);
    ASSERT_TRUE(host.output);
    EXPECT_EQ(events.Next(), "closed");
    EXPECT_EQ(events.Next(), "opened");
    ASSERT_EQ(scanner.Execute("report 09"), "");
    EXPECT_EQ(Receive(host.input), (Bytes{0x09}));
}

TEST(Presentation, SlowHostLosesNothing) {
    VirtualTestScanner scanner(UniqueIds());
    ASSERT_EQ(scanner.events().Next(), "ready " + scanner.scanner().Path());
    BareHost host = OpenBareHost(scanner.scanner().Path());
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.events().Next(), "opened");

    // Far more reports than the link and the queue hold together.
    constexpr std::size_t reportCount = 4000;
    std::string text(reportCount * wire::MaxFragmentLength, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26 + i / wire::MaxFragmentLength % 5);

    std::atomic<bool> reading{false};
    std::vector<Bytes> received;
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        reading = true;
        while (received.size() < reportCount) {
            auto report = Receive(host.input);
            if (!report) break;
            received.push_back(std::move(*report));
        }
    });
    EXPECT_EQ(scanner.Execute("scan " + text), "");
    EXPECT_TRUE(reading) << "the scan finished before the host read: it cannot have waited";
    reader.join();
    ASSERT_EQ(received.size(), reportCount);
    EXPECT_TRUE(received == wire::CutIntoScanDataReports(Bytes(text.begin(), text.end()), wire::ScanDataReportLength))
        << "reports came changed or out of order";
}

TEST(Presentation, QueueIsBoundedAndOutlivesAHostThatLeaves) {
    VirtualTestScanner scanner(UniqueIds());
    const std::string where = scanner.scanner().Path();
    ASSERT_EQ(scanner.events().Next(), "ready " + where);
    const std::size_t limit = link::QueuedReports;
    const std::string error = scanner.Execute("scan " + std::string((limit + 2) * wire::MaxFragmentLength, 'q'));
    EXPECT_NE(error.find("2 reports of " + std::to_string(limit + 2) + " dropped"), std::string::npos) << error;

    // A host that leaves while a scan waits for room ends the wait.
    BareHost host = OpenBareHost(where);
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.events().Next(), "opened");
    std::thread leaver([&] {
        std::this_thread::sleep_for(200ms);
        host = {};
    });
    EXPECT_NE(scanner.Execute("scan " + std::string(4000 * wire::MaxFragmentLength, 'w')), "");
    leaver.join();
    EXPECT_EQ(scanner.events().Next(), "closed");

    // The next host finds the queue full, then the reports made after it
    // came, in order.
    host = OpenBareHost(where);
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.events().Next(), "opened");
    ASSERT_EQ(scanner.Execute("report 0A"), "");
    std::size_t queued = 0;
    for (;;) {
        auto report = Receive(host.input);
        ASSERT_TRUE(report.has_value());
        if (*report == Bytes{0x0A}) break;
        ++queued;
    }
    EXPECT_EQ(queued, limit);
}

// The load tests' way in: many messages in one call, each report passing
// the hook, which may change it, on its way out.
TEST(Presentation, SendMessagesCutsEachMessageAndHooksEveryReport) {
    sim::VirtualScannerOptions options;
    std::atomic<int> hooked{0};
    options.hooks.beforeSend = [&](std::span<std::uint8_t> report) {
        ++hooked;
        report[wire::FragmentOffset] = '#';
    };
    VirtualTestScanner scanner(UniqueIds(), options);
    ASSERT_EQ(scanner.events().Next(), "ready " + scanner.scanner().Path());
    BareHost host = OpenBareHost(scanner.scanner().Path());
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.events().Next(), "opened");

    const std::vector<Bytes> messages{BytesOf("ab"), Bytes(60, 'c'), {}};
    std::vector<Bytes> expected;
    for (const Bytes& message : messages) {
        for (Bytes report : wire::CutIntoScanDataReports(message, options.inputLength)) {
            report[wire::FragmentOffset] = '#';
            expected.push_back(std::move(report));
        }
    }
    ASSERT_EQ(scanner.scanner().SendMessages(messages), "");
    std::vector<Bytes> received;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto report = Receive(host.input);
        ASSERT_TRUE(report.has_value());
        received.push_back(std::move(*report));
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(hooked, static_cast<int>(expected.size()));
}

}  // namespace
}  // namespace scanwire::testing
