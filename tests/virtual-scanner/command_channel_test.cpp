// The output side of the virtual scanner: command reports joined into
// commands, serial-number requests answered as set, and writes acked as set,
// through whichever presentation of the link the platform has.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bare_host.h"
#include "hex.h"
#include "scanner_ids.h"
#include "test_scanner.h"
#include "wire/command_report.h"
#include "wire/scan_data_report.h"

namespace scanwire::testing {
namespace {

using sim::ToHex;

Bytes FromHex(std::string_view hex) { return std::get<Bytes>(sim::ParseHexBytes(hex)); }

const Bytes SerialRequest = FromHex("10020006A3A1B60192091003");
const std::string DefaultSerialAnswer = "10020016A1A3B68153572D53494D2D3030303030303030316AA91003";
// A serial with DLE bytes, one of them a pair, and its answer as it goes on
// the wire: each DLE doubled.
const std::string DleSerial = "5357102D53494D101030303030303031";
const std::string DleSerialAnswer = "10020016A1A3B681535710102D53494D101010103030303030303155D51003";

// One command report as a host writes it.
Bytes CommandReport(const Bytes& payload, bool more, std::size_t length = 64) {
    Bytes report(length, 0);
    report[0] = 0xFD;
    report[1] = static_cast<std::uint8_t>(payload.size());
    report[2] = 0xFF;
    std::copy(payload.begin(), payload.end(), report.begin() + 3);
    report.back() = more ? 1 : 0;
    return report;
}

// A host's byte string cut into command reports of L-4 payload bytes.
std::vector<Bytes> CommandReports(const Bytes& command, std::size_t length = 64) {
    std::vector<Bytes> reports;
    for (std::size_t at = 0; at < command.size(); at += length - 4) {
        const std::size_t end = std::min(command.size(), at + length - 4);
        reports.push_back(CommandReport(Bytes(command.begin() + static_cast<std::ptrdiff_t>(at),
                                              command.begin() + static_cast<std::ptrdiff_t>(end)),
                                        end < command.size(), length));
    }
    return reports;
}

// ------------------------------------------------------------ the joiner

TEST(CommandJoiner, JudgesReportsByTheDeclaredLength) {
    const Bytes full(60, 0xAB);
    // The mark at L-1 counts, not the packet's last byte.
    Bytes overlong = CommandReport({0x41}, false, 80);
    overlong.back() = 1;
    const struct {
        const char* name;
        unsigned outputLength;
        Bytes report;
        Bytes command;
    } cases[] = {
        {"L-4 payload bytes", 64, CommandReport(full, false), full},
        {"smallest report", 5, CommandReport({0x41}, false, 5), {0x41}},
        {"packet shorter than L", 64, CommandReport({1, 2, 3, 4, 5, 6}, false, 10), {1, 2, 3, 4, 5, 6}},
        {"packet longer than L", 64, overlong, {0x41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wire::CommandJoiner joiner(c.outputLength);
        EXPECT_EQ(joiner.Take(c.report), c.command);
    }
}

TEST(CommandJoiner, MalformedReportDropsThePartialCommand) {
    const auto changed = [](std::size_t at, std::uint8_t value, std::size_t length = 64) {
        Bytes report = CommandReport({0x41, 0x42}, false, length);
        report[at] = value;
        return report;
    };
    const struct {
        const char* name;
        Bytes report;
    } cases[] = {
        {"wrong report ID", changed(0, 0x02)},
        {"no payload", changed(1, 0)},
        {"payload beyond L-4", changed(1, 61)},
        {"payload beyond a short packet", changed(1, 7, 10)},
        {"byte 2 not FF", changed(2, 0xFE)},
        {"mark neither 0 nor 1", changed(63, 2)},
        {"shorter than 5 bytes", {0xFD, 0x01, 0xFF, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wire::CommandJoiner joiner(64);
        EXPECT_EQ(joiner.Take(CommandReport({0x01}, true)), std::nullopt);
        EXPECT_EQ(joiner.Take(c.report), std::nullopt);
        EXPECT_EQ(joiner.Take(CommandReport({0x02}, false)), (Bytes{0x02}));
    }
}

TEST(CommandJoiner, CommandsBeyondTheCapAreDroppedWhole) {
    // The longer one crosses the cap mid-command, so its last report must
    // be dropped too rather than end up as a command of its own.
    for (const std::size_t size : {wire::MaxJoinedCommand, wire::MaxJoinedCommand + 100}) {
        SCOPED_TRACE(size);
        wire::CommandJoiner joiner(64);
        std::vector<std::size_t> joined;
        for (const Bytes& report : CommandReports(Bytes(size, 0x5A))) {
            if (auto command = joiner.Take(report)) joined.push_back(command->size());
        }
        EXPECT_EQ(joined, size <= wire::MaxJoinedCommand ? std::vector<std::size_t>{size} : std::vector<std::size_t>{});
        EXPECT_EQ(joiner.Take(CommandReport({0x01}, false)), (Bytes{0x01})) << "the next command is whole";
    }
}

// ------------------------------------------------------- through the link

// A scanner of its own with a host that has it open.
class ConnectedScanner : public TestScanner {
public:
    explicit ConnectedScanner(sim::VirtualScannerOptions options = {}) : TestScanner(UniqueIds(), std::move(options)) {
        EXPECT_EQ(events().Next(), "ready " + scanner().Path());
    }

    // Opens the scanner, closing a host that had it open first.
    void Connect() {
        if (host.input) {
            host = {};
            ASSERT_EQ(events().Next(), "closed");
        }
        host = OpenBareHost(scanner().Path());
        ASSERT_TRUE(host.output);
        ASSERT_EQ(events().Next(), "opened");
    }

    void Write(const Bytes& report) { EXPECT_TRUE(Send(host.output, report)); }

    // Writes a report the scanner is to take: its `out` line comes next, and
    // an ack of `acked` bytes.
    void WriteTaken(const Bytes& report, std::uint32_t acked) {
        Write(report);
        EXPECT_EQ(events().Next(), "out " + ToHex(report));
        EXPECT_EQ(ReceiveAck(host), acked);
    }

    // The next scanned message, in hex, after those of its `reports` read
    // already.
    std::string NextMessage(std::vector<Bytes> reports = {}) {
        while (auto report = Receive(host.input)) {
            reports.push_back(std::move(*report));
            if (reports.back().back() == 0) return ToHex(Reassemble(reports));
        }
        return "(no message)";
    }

    // The messages, in hex, that reach the host before a report commanded now.
    std::vector<std::string> MessagesBeforeMarker() {
        Run("report 0A");
        std::vector<std::string> messages;
        std::vector<Bytes> reports;
        while (auto report = Receive(host.input)) {
            if (*report == Bytes{0x0A}) return messages;
            reports.push_back(std::move(*report));
            if (reports.back().back() == 0) messages.push_back(ToHex(Reassemble(std::exchange(reports, {}))));
        }
        messages.push_back("(no marker)");
        return messages;
    }

    BareHost host;
};

TEST(CommandChannel, ReportsAreJoinedIntoCommands) {
    struct Step {
        Bytes report;
        std::vector<std::string> then;  // the events that follow its `out` line
    };
    Bytes long121(121);
    for (std::size_t i = 0; i < long121.size(); ++i) long121[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const auto parts = CommandReports(long121);
    Bytes foreign = CommandReport({0x01}, true);
    foreign[0] = 0x02;
    Bytes badCrc = SerialRequest;
    badCrc[9] ^= 0x01;
    const Bytes requestHead(SerialRequest.begin(), SerialRequest.begin() + 5);
    const Bytes requestTail(SerialRequest.begin() + 5, SerialRequest.end());
    const std::string requestLine = "command " + ToHex(SerialRequest);

    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one report", {{CommandReport({0x68, 0x69}, false), {"command 6869"}}}},
        {"60 + 60 + 1 bytes", {{parts[0], {}}, {parts[1], {}}, {parts[2], {"command " + ToHex(long121)}}}},
        {"a malformed report drops the partial command; a stray last report is one alone",
         {{CommandReport({0x01}, true), {}}, {foreign, {}}, {CommandReport({0x02}, false), {"command 02"}}}},
        {"the serial-number request", {{CommandReport(SerialRequest, false), {requestLine, "sn-request"}}}},
        {"the request over two reports",
         {{CommandReport(requestHead, true), {}}, {CommandReport(requestTail, false), {requestLine, "sn-request"}}}},
        {"a request with a bad CRC", {{CommandReport(badCrc, false), {"command " + ToHex(badCrc)}}}},
        {"another framed command",
         {{CommandReport(FromHex("10020006A3A1B602A26A1003"), false), {"command 10020006A3A1B602A26A1003"}}}},
        {"a request with a wrong length field",
         {{CommandReport(FromHex("10020007A3A1B60138581003"), false), {"command 10020007A3A1B60138581003"}}}},
    };
    ConnectedScanner s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(s.Connect());  // also shows that no stray event came before
        for (const Step& step : c.steps) {
            s.WriteTaken(step.report, static_cast<std::uint32_t>(step.report.size()));
            for (const std::string& line : step.then) EXPECT_EQ(s.events().Next(), line);
        }
    }

    // A partial command belongs to its host: the next one starts afresh.
    s.WriteTaken(CommandReport({0x01}, true), 64);
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    s.WriteTaken(CommandReport({0x02}, false), 64);
    EXPECT_EQ(s.events().Next(), "command 02");
}

TEST(CommandChannel, SerialRequestsAreAnsweredAsSet) {
    const std::string useDleSerial = "serial " + DleSerial;
    const struct {
        const char* name;
        unsigned inputLength;
        std::vector<std::string> settings;
        std::optional<std::string> answer;  // as the host reassembles it
    } cases[] = {
        {"default serial", 64, {}, DefaultSerialAnswer},
        {"normal", 64, {useDleSerial}, DleSerialAnswer},
        {"normal over three short reports", 20, {useDleSerial}, DleSerialAnswer},
        {"none", 64, {useDleSerial, "answer none"}, std::nullopt},
        {"bad-crc", 64, {useDleSerial, "answer bad-crc"},
         "10020016A1A3B681535710102D53494D1010101030303030303031552A1003"},
        {"wrong-command", 64, {useDleSerial, "answer wrong-command"},
         "10020016A1A3B682535710102D53494D101010103030303030303164F31003"},
        {"data15", 64, {useDleSerial, "answer data15"}, "10020015A1A3B681535710102D53494D101010103030303030301DDE1003"},
        {"data17", 64, {useDleSerial, "answer data17"},
         "10020017A1A3B681535710102D53494D101010103030303030303100B2881003"},
        {"length23", 64, {useDleSerial, "answer length23"},
         "10020017A1A3B681535710102D53494D101010103030303030303180231003"},
        {"normal again", 64, {useDleSerial, "answer none", "answer normal"}, DleSerialAnswer},
        {"input reports too short to carry it", wire::MinScanDataReportLength - 1, {useDleSerial}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualScannerOptions options;
        options.inputLength = c.inputLength;
        ConnectedScanner s(options);
        ASSERT_NO_FATAL_FAILURE(s.Connect());
        for (const std::string& setting : c.settings) s.Run(setting);
        // Twice: a setting holds until it is changed.
        for (int request = 0; request < 2; ++request) {
            s.WriteTaken(CommandReport(SerialRequest, false), 64);
            EXPECT_EQ(s.events().Next(), "command " + ToHex(SerialRequest));
            EXPECT_EQ(s.events().Next(), "sn-request");
        }
        const auto expected = c.answer ? std::vector<std::string>{*c.answer, *c.answer} : std::vector<std::string>{};
        EXPECT_EQ(s.MessagesBeforeMarker(), expected);
    }
}

TEST(CommandChannel, DelayedAnswerComesNoEarlierWhileTheScannerServesOn) {
    ConnectedScanner s;
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    s.Run("serial " + DleSerial);
    s.Run("answer delay 600");
    const auto asked = std::chrono::steady_clock::now();
    s.WriteTaken(CommandReport(SerialRequest, false), 64);
    EXPECT_EQ(s.events().Next(), "command " + ToHex(SerialRequest));
    EXPECT_EQ(s.events().Next(), "sn-request");

    // Meanwhile scans go out and reports are taken.
    s.Run("scanhex 0102");
    s.WriteTaken(CommandReport({0x03}, false), 64);
    EXPECT_EQ(s.events().Next(), "command 03");
    EXPECT_EQ(s.NextMessage(), "0102");

    EXPECT_EQ(s.NextMessage(), DleSerialAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 600ms);
}

TEST(CommandChannel, AnswerNeverCutsIntoAScannedMessage) {
    ConnectedScanner s;
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    // More reports than the link and the queue hold: until the host reads,
    // the scan stays half queued.
    const std::string text(4000 * wire::MaxFragmentLength, 'm');
    std::thread scan([&] { s.Run("scan " + text); });
    // Under way once its first report is here.
    auto first = Receive(s.host.input);
    ASSERT_TRUE(first.has_value());

    s.WriteTaken(CommandReport(SerialRequest, false), 64);
    EXPECT_EQ(s.events().Next(), "command " + ToHex(SerialRequest));
    EXPECT_EQ(s.events().Next(), "sn-request");
    EXPECT_TRUE(s.NextMessage({std::move(*first)}) == ToHex(Bytes(text.begin(), text.end()))) << "the scan came cut";
    EXPECT_EQ(s.NextMessage(), DefaultSerialAnswer);
    scan.join();
}

TEST(CommandChannel, StalledReportsWaitUnackedThenGoInOrder) {
    ConnectedScanner s;
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    s.Run("writes stall");
    const Bytes first = CommandReport({0x61, 0x62}, false);
    const Bytes second{0x01, 0x02, 0x03};
    s.Write(first);
    s.Write(second);
    EXPECT_FALSE(Receive(s.host.output, 150ms)) << "a stalled report was acked";

    s.Run("writes ok");
    EXPECT_EQ(s.events().Next(), "out " + ToHex(first));
    EXPECT_EQ(s.events().Next(), "command 6162");
    EXPECT_EQ(s.events().Next(), "out 010203");
    EXPECT_EQ(ReceiveAck(s.host), 64u);
    EXPECT_EQ(ReceiveAck(s.host), 3u);
    // Each report once: the next ack is the next report's.
    s.WriteTaken({0x07}, 1);
}

TEST(CommandChannel, ShortWritesAckOneByteLessAndJoinNothing) {
    ConnectedScanner s;
    ASSERT_NO_FATAL_FAILURE(s.Connect());
    s.WriteTaken(CommandReport({0x01}, true), 64);
    s.Run("writes short");
    s.WriteTaken(CommandReport({0x02}, false), 63);
    s.WriteTaken({0x07}, 0);
    s.Run("writes ok");
    // Neither command came whole: the next event is this report's own.
    s.WriteTaken(CommandReport({0x03}, false), 64);
    EXPECT_EQ(s.events().Next(), "command 03");
}

}  // namespace
}  // namespace scanwire::testing
