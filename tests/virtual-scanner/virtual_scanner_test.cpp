#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "descriptor/report_descriptor.h"
#include "link_socket.h"
#include "platform/linux/virtual_link.h"
#include "report_layout.h"
#include "platform/linux/unique_fd.h"
#include "virtual_scanner.h"

namespace scanwire::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---------------------------------------------------------------- commands

struct GoodLine {
    std::string line;
    Command::Kind kind;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
};

TEST(ParseCommand, GoodLines) {
    using K = Command::Kind;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto parsed = ParseCommand(c.line);
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<CommandError>(parsed).text;
        const auto& command = std::get<Command>(parsed);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.bytes, c.bytes);
        EXPECT_EQ(command.pause, c.pause);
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
    } cases[] = {
        {{}, DefaultVendorId, DefaultProductId, 64, 64},
        {{"--vid", "0x1D2E", "--pid", "5c02"}, 0x1D2E, 0x5C02, 64, 64},
        {{"--vid", "0", "--pid", "0XFFFF"}, 0, 0xFFFF, 64, 64},
        {{"--input-length", "2", "--output-length", "1024"}, DefaultVendorId, DefaultProductId, 2, 1024},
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

        const auto reports = CutIntoReports(message, c.inputLength);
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
        SCOPED_TRACE(std::to_string(input) + "/" + std::to_string(output));
        const Bytes descriptor = BuildReportDescriptor(input, output);
        const auto lengths = descriptor::ParseReportLengths(descriptor);
        ASSERT_TRUE(lengths.has_value());
        EXPECT_EQ(lengths->input, input);
        EXPECT_EQ(lengths->output, output);
        EXPECT_TRUE(lengths->usesReportIds);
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
            EXPECT_NO_THROW(EnsurePrivateDirectory(dir));
            struct stat after {};
            ASSERT_EQ(::lstat(dir.c_str(), &after), 0);
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_mode & 0777, 0700u);
        } else {
            try {
                EnsurePrivateDirectory(dir);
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

// Events in the order the scanner emitted them.
class EventLog {
public:
    VirtualScanner::EventSink Sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            arrived_.notify_all();
        };
    }
    std::string Next() {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, 10s, [&] { return !lines_.empty(); })) return "(no event)";
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
};

// Product IDs of their own, so that hosts searching in parallel test
// processes never find these scanners.
VirtualScannerOptions OwnOptions() {
    static std::atomic<unsigned> counter{0};
    VirtualScannerOptions options;
    options.productId = (static_cast<unsigned>(::getpid()) * 16 + counter++) & 0xFFFF;
    return options;
}

UniqueFd Connect(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    // A scanner that stops sending must fail the test, not hang it.
    const timeval timeout{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// True at end of stream; false for a packet, and for a time-out.
bool HungUp(int fd) {
    std::uint8_t byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

// One packet; nullopt at end of stream or on time-out.
std::optional<Bytes> Receive(int fd) {
    Bytes packet(8192);
    const ssize_t got = ::recv(fd, packet.data(), packet.size(), 0);
    if (got <= 0) return std::nullopt;
    packet.resize(static_cast<std::size_t>(got));
    return packet;
}

struct Host {
    UniqueFd socket;
    UniqueFd channel;  // closing it hangs up as closing the socket does
    Bytes descriptor;
};

// Connects and takes the hello; a Host without a socket when either fails.
Host OpenHost(const std::string& path) {
    Host host;
    UniqueFd socket = Connect(path);
    if (!socket) return host;
    Bytes packet(virtual_link::HelloMagic.size() + virtual_link::MaxDescriptorLength);
    iovec data{packet.data(), packet.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket.get(), &message, MSG_CMSG_CLOEXEC);
    const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return host;
    int channel;
    std::memcpy(&channel, CMSG_DATA(header), sizeof channel);
    host.channel = UniqueFd(channel);
    const Bytes magic(virtual_link::HelloMagic.begin(), virtual_link::HelloMagic.end());
    if (Bytes(packet.begin(), packet.begin() + 4) != magic) return host;
    const timeval timeout{10, 0};
    ::setsockopt(channel, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    host.descriptor.assign(packet.begin() + 4, packet.begin() + got);
    host.socket = std::move(socket);
    return host;
}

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

// Splits the message back out of scan-data reports as a host would.
Bytes Reassemble(const std::vector<Bytes>& reports) {
    Bytes message;
    for (const Bytes& r : reports) message.insert(message.end(), r.begin() + 5, r.begin() + 5 + r[1]);
    return message;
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

TEST(VirtualScanner, QueueForAbsentHostIsBounded) {
    EventLog events;
    VirtualScanner scanner(OwnOptions(), events.Sink());
    ASSERT_EQ(events.Next(), "ready " + scanner.Path());

    const std::size_t limit = virtual_link::QueuedReports;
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
