#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "descriptor/report_descriptor.h"
#include "host_harness.h"
#include "link_socket.h"
#include "link/linux/hello_socket.h"
#include "link/linux/scanner_directory.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "virtual_scanner.h"

namespace scanwire::sim {
namespace {

using namespace std::chrono_literals;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---------------------------------------------------------------- commands

struct GoodLine {
    std::string line;
    Command::Kind kind;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
    AnswerMode answer = AnswerMode::Normal;
    WriteMode writes = WriteMode::Ok;
};

TEST(ParseCommand, GoodLines) {
    using K = Command::Kind;
    using A = AnswerMode;
    using W = WriteMode;
    const Bytes serial{0x53, 0x57, 0x10, 0x2D, 0x53, 0x49, 0x4D, 0x10, 0x10, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31};
    const std::string fullReport = "report " + std::string(2 * MaxRawReport, 'E');
    const GoodLine cases[] = {
        {"", K::Nothing, {}},
        {"scan hello world", K::Scan, BytesOf("hello world")},
        {"scan  padded ", K::Scan, BytesOf(" padded ")},
        {"scan Grüße ✓", K::Scan, BytesOf("Grüße ✓")},
        {"scan ", K::Scan, {}},
        {"scan", K::Scan, {}},
        {"scanhex 01 02\tAb", K::Scan, {0x01, 0x02, 0xAB}},
        {"scanhex 0 1 0 2", K::Scan, {0x01, 0x02}},
        {"scanhex", K::Scan, {}},
        {"report FD00", K::Report, {0xFD, 0x00}},
        {fullReport, K::Report, Bytes(MaxRawReport, 0xEE)},
        {"sleep 250", K::Sleep, {}, 250ms},
        {"sleep 0", K::Sleep, {}, 0ms},
        {"plug", K::Plug, {}},
        {"unplug", K::Unplug, {}},
        {"quit ", K::Quit, {}},
        {"serial 5357102D53494D101030303030303031", K::Serial, serial},
        {"serial  5357102d53494d101030303030303031 ", K::Serial, serial},
        {"answer normal", K::Answer, {}, 0ms, A::Normal},
        {"answer none", K::Answer, {}, 0ms, A::None},
        {"answer bad-crc", K::Answer, {}, 0ms, A::BadCrc},
        {"answer wrong-command", K::Answer, {}, 0ms, A::WrongCommand},
        {"answer data15", K::Answer, {}, 0ms, A::Data15},
        {"answer data17", K::Answer, {}, 0ms, A::Data17},
        {"answer  length23 ", K::Answer, {}, 0ms, A::Length23},
        {"answer delay 1500", K::Answer, {}, 1500ms, A::Normal},
        {"answer delay\t0", K::Answer, {}, 0ms, A::Normal},
        {"writes ok", K::Writes, {}, 0ms, A::Normal, W::Ok},
        {"writes stall", K::Writes, {}, 0ms, A::Normal, W::Stall},
        {"writes short ", K::Writes, {}, 0ms, A::Normal, W::Short},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto parsed = ParseCommand(c.line);
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<CommandError>(parsed).text;
        const auto& command = std::get<Command>(parsed);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.bytes, c.bytes);
        EXPECT_EQ(command.pause, c.pause);
        EXPECT_EQ(command.answer, c.answer);
        EXPECT_EQ(command.writes, c.writes);
    }
}

TEST(ParseCommand, BadLinesNameTheFault) {
    const struct {
        std::string line;
        std::string mentions;
    } cases[] = {
        {"scanhex 123", "odd number"},
        {"scanhex 0g", "'g'"},
        {"report", "no bytes"},
        {"report   ", "no bytes"},
        {"report " + std::string(2 * MaxRawReport + 2, '0'), "at most 4096"},
        {"sleep", "missing"},
        {"sleep abc", "'abc' is not a number"},
        {"sleep -5", "not a number"},
        {"sleep 10ms", "not a number"},
        {"sleep 99999999999999999999999", "more than"},
        {"frobnicate 1", "unknown command 'frobnicate'"},
        {"Scan x", "unknown command 'Scan'"},
        {" scan x", "unknown command"},
        {"quit now", "quit takes no argument"},
        {"serial", "serial: missing 32 hex digits"},
        {"serial 0102", "serial: '0102' is not 32 hex digits"},
        {"serial 5357102D53494D10103030303030303G", "is not 32 hex digits"},
        {"serial 5357102D53494D10 1030303030303031", "is not 32 hex digits"},
        {"answer", "answer: missing mode"},
        {"answer slow", "answer: unknown mode 'slow'"},
        {"answer Normal", "answer: unknown mode 'Normal'"},
        {"answer none 5", "answer: none takes no argument"},
        {"answer delay", "answer delay: missing milliseconds"},
        {"answer delay -1", "answer delay: '-1' is not a number"},
        {"answer delay 86400001", "answer delay: '86400001' is more than 86400000 ms"},
        {"writes", "writes: missing mode"},
        {"writes fast", "writes: unknown mode 'fast'"},
        {"writes ok now", "writes: ok takes no argument"},
        {"\x01\n", "'\\x01\\x0A'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto parsed = ParseCommand(c.line);
        ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
        const std::string& text = std::get<CommandError>(parsed).text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "errors are printed as one line";
    }
}

std::variant<VirtualScannerOptions, OptionsError> Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "scanwire-sim");
    return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(ParseOptions, GoodCommandLines) {
    const VirtualScannerOptions defaults;
    const struct {
        std::vector<const char*> args;
        unsigned vid, pid, input, output;
        bool uhid = false, numbered = true;
    } cases[] = {
        {{}, DefaultVendorId, DefaultProductId, 64, 64},
        {{"--vid", "0x1D2E", "--pid", "5c02"}, 0x1D2E, 0x5C02, 64, 64},
        {{"--vid", "0", "--pid", "0XFFFF"}, 0, 0xFFFF, 64, 64},
        {{"--input-length", "2", "--output-length", "1024"}, DefaultVendorId, DefaultProductId, 2, 1024},
        {{"--uhid", "--pid", "1"}, DefaultVendorId, 1, 64, 64, true},
        {{"--no-report-ids", "--uhid"}, DefaultVendorId, DefaultProductId, 64, 64, true, false},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<VirtualScannerOptions>(parsed)) << std::get<OptionsError>(parsed).text;
        const auto& options = std::get<VirtualScannerOptions>(parsed);
        EXPECT_EQ(options.vendorId, c.vid);
        EXPECT_EQ(options.productId, c.pid);
        EXPECT_EQ(options.inputLength, c.input);
        EXPECT_EQ(options.outputLength, c.output);
        EXPECT_EQ(options.serial, defaults.serial);
        EXPECT_EQ(options.throughUhid, c.uhid);
        EXPECT_EQ(options.numberedReports, c.numbered);
    }

    const auto parsed = Parse({"--serial", "000102030405060708090a0B0c0D0e0F"});
    ASSERT_TRUE(std::holds_alternative<VirtualScannerOptions>(parsed));
    const std::array<std::uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::get<VirtualScannerOptions>(parsed).serial, expected);
}

TEST(ParseOptions, BadCommandLinesNameTheArgument) {
    const struct {
        std::vector<const char*> args;
        std::string mentions;
    } cases[] = {
        {{"--vid", "10000"}, "--vid: '10000'"},
        {{"--vid", "0x"}, "--vid"},
        {{"--pid", "-1"}, "--pid: '-1'"},
        {{"--pid", "12g4"}, "--pid"},
        {{"--serial", "000102030405060708090A0B0C0D0E0"}, "--serial"},
        {{"--serial", "000102030405060708090A0B0C0D0E0F0"}, "--serial"},
        {{"--serial", "000102030405060708090A0B0C0D0E0G"}, "--serial"},
        {{"--serial", "0x0102030405060708090A0B0C0D0E0F"}, "--serial"},
        {{"--input-length", "1"}, "--input-length: '1'"},
        {{"--output-length", "1025"}, "--output-length: '1025'"},
        {{"--input-length", "64x"}, "--input-length"},
        {{"--input-length", "+64"}, "--input-length"},
        {{"--vid", "F5CA", "--output-length"}, "--output-length needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--no-report-ids"}, "--no-report-ids needs --uhid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed));
        const std::string& text = std::get<OptionsError>(parsed).text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
}

// ----------------------------------------------------------- report layout

TEST(ReportLayout, MessagesAreCutIntoFramedFragments) {
    const struct {
        unsigned inputLength;
        std::size_t messageLength;
        std::vector<std::size_t> fragments;
    } cases[] = {
        {64, 0, {0}},
        {64, 1, {1}},
        {64, 56, {56}},
        {64, 57, {56, 1}},
        {64, 132, {56, 56, 20}},
        {32, 50, {24, 24, 2}},
        {9, 2, {1, 1}},
        {1024, 300, {255, 45}},  // the length byte caps long reports
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input length " + std::to_string(c.inputLength) + ", message " +
                     std::to_string(c.messageLength));
        Bytes message(c.messageLength);
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);

        const auto reports = wire::CutIntoScanDataReports(message, c.inputLength);
        ASSERT_EQ(reports.size(), c.fragments.size());
        Bytes joined;
        for (std::size_t r = 0; r < reports.size(); ++r) {
            const Bytes& report = reports[r];
            const std::size_t n = c.fragments[r];
            const std::size_t N = c.inputLength;
            ASSERT_EQ(report.size(), N);
            EXPECT_EQ(report[0], 0x02);
            EXPECT_EQ(report[1], n);
            EXPECT_EQ(Bytes(report.begin() + 2, report.begin() + 5), (Bytes{0x5D, 0x51, 0x31}));
            joined.insert(joined.end(), report.begin() + 5, report.begin() + 5 + static_cast<long>(n));
            for (std::size_t i = 5 + n; i < N - 3; ++i) EXPECT_EQ(report[i], 0) << "filler at " << i;
            EXPECT_EQ(report[N - 3], 0x51);
            EXPECT_EQ(report[N - 2], 0x51);
            EXPECT_EQ(report[N - 1], r + 1 < reports.size() ? 1 : 0);
        }
        EXPECT_EQ(joined, message);
    }
}

TEST(ReportLayout, DescriptorDeclaresTheLengths) {
    const std::pair<unsigned, unsigned> cases[] = {{64, 64}, {2, 2}, {64, 32}, {256, 257}, {1024, 1024}};
    for (const auto& [input, output] : cases) {
        for (const bool numbered : {true, false}) {
            SCOPED_TRACE(std::to_string(input) + "/" + std::to_string(output) + (numbered ? "" : " unnumbered"));
            const Bytes descriptor = wire::BuildScannerDescriptor(input, output, numbered);
            const auto lengths = descriptor::ParseReportLengths(descriptor);
            ASSERT_TRUE(lengths.has_value());
            // The host counts an ID byte in front either way.
            EXPECT_EQ(lengths->input, input);
            EXPECT_EQ(lengths->output, output);
            EXPECT_EQ(lengths->usesReportIds, numbered);
        }
    }
}

// ------------------------------------------------------- private directory

TEST(PrivateDirectory, OnlyAPrivateDirectoryOfOursIsUsed) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/scanwire-dirtest-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const auto privateDir = [](const fs::path& p, mode_t mode) {
        ::mkdir(p.c_str(), 0700);
        ::chmod(p.c_str(), mode);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* mentions;  // nullptr: accepted
    } cases[] = {
        {"missing", [](const fs::path&) {}, nullptr},
        {"private", [&](const fs::path& p) { privateDir(p, 0700); }, nullptr},
        {"open to others", [&](const fs::path& p) { privateDir(p, 0755); }, "0755"},
        {"group-writable", [&](const fs::path& p) { privateDir(p, 0770); }, "0770"},
        {"symlink",
         [&](const fs::path& p) {
             privateDir(p.string() + "-real", 0700);
             ::symlink((p.string() + "-real").c_str(), p.c_str());
         },
         "symbolic link"},
        {"file", [](const fs::path& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); },
         "not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / c.name;
        c.prepare(dir);
        struct stat before {};
        const bool existed = ::lstat(dir.c_str(), &before) == 0;
        if (c.mentions == nullptr) {
            EXPECT_NO_THROW(link::EnsurePrivateDirectory(dir));
            struct stat after {};
            ASSERT_EQ(::lstat(dir.c_str(), &after), 0);
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_mode & 0777, 0700u);
        } else {
            try {
                link::EnsurePrivateDirectory(dir);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            }
            struct stat after {};
            ASSERT_EQ(::lstat(dir.c_str(), &after), 0);
            EXPECT_TRUE(existed);
            EXPECT_EQ(after.st_mode, before.st_mode) << "an existing directory is never repaired";
        }
    }
    fs::remove_all(root);
}

// ------------------------------------------------------ the scanner itself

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
    options.beforeSend = [&](std::span<std::uint8_t> report) {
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
