// The scanner on its Windows pipes, with a bare host: the hello, one host
// at a time, output reports and their acks, hang-ups, unplugging and the
// marker that lets hosts find it.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "descriptor/report_descriptor.h"
#include "event_log.h"
#include "link/protocol.h"
#include "link/windows/pipe_io.h"
#include "link/windows/pipe_names.h"
#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "scanner_ids.h"
#include "virtual_test_scanner.h"
#include "wire/scan_data_report.h"

namespace scanwire::sim {
namespace {

using namespace std::chrono_literals;
using os::UniqueHandle;
using testing::UniqueIds;
using testing::VirtualTestScanner;
using Bytes = std::vector<std::uint8_t>;
using State = os::OverlappedOutcome::State;

// One message within 5 s; empty when the pipe failed or nothing came.
std::optional<Bytes> Receive(HANDLE pipe) {
    Bytes buffer(8192);
    os::OverlappedOperation read;
    auto outcome = read.Read(pipe, buffer);
    if (outcome.state == State::Pending) outcome = read.Wait(5s);
    // A read still waiting is cancelled as `read` goes, before `buffer`.
    if (outcome.state != State::Done) return std::nullopt;
    buffer.resize(outcome.bytes);
    return buffer;
}

bool Send(HANDLE pipe, const Bytes& message) {
    os::OverlappedOperation write;
    auto outcome = write.Write(pipe, message);
    if (outcome.state == State::Pending) outcome = write.Wait();
    return outcome.state == State::Done && outcome.bytes == message.size();
}

bool MarkerExists(const std::string& where) {
    const std::string tail = where.substr(where.find("-vid_") + 1);
    const std::wstring path = os::Widen(link::MarkerDirectory() + "\\" + tail);
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct BareHost {
    UniqueHandle input;
    UniqueHandle output;
    Bytes descriptor;
};

// Opens the input pipe, takes the hello, opens the output pipe.
BareHost Open(const std::string& where) {
    BareHost host;
    host.input = link::OpenScannerPipe(where, 0);
    if (!host.input) return host;
    auto hello = Receive(host.input.get());
    if (!hello) return {};
    const auto descriptor = link::DecodeHello(*hello);
    if (!descriptor) return {};
    host.descriptor.assign(descriptor->begin(), descriptor->end());
    host.output = link::OpenScannerPipe(link::OutputPipeName(where), 2000);
    return host;
}

TEST(PipePresentation, GreetsOneHostAtATimeAndSendsItsReports) {
    VirtualTestScanner scanner(UniqueIds());
    const std::string where = scanner.scanner().Path();
    EXPECT_TRUE(MarkerExists(where));

    BareHost host = Open(where);
    ASSERT_TRUE(host.input);
    ASSERT_TRUE(host.output);
    const auto lengths = descriptor::ParseReportLengths(host.descriptor);
    ASSERT_TRUE(lengths);
    EXPECT_EQ(lengths->input, 64);
    EXPECT_EQ(lengths->output, 64);
    ASSERT_TRUE(scanner.events().WaitFor("opened"));

    // A second host finds the one instance taken.
    EXPECT_FALSE(link::OpenScannerPipe(where, 100));

    ASSERT_EQ(scanner.Execute("report 0102"), "");
    EXPECT_EQ(Receive(host.input.get()), (Bytes{0x01, 0x02}));

    // The host leaves; the next one is greeted afresh.
    host = {};
    ASSERT_TRUE(scanner.events().WaitFor("closed"));
    BareHost next = Open(where);
    ASSERT_TRUE(next.input);
    ASSERT_TRUE(next.output);
    ASSERT_TRUE(scanner.events().WaitFor("opened", 5s, 2));
}

TEST(PipePresentation, AnswersEachOutputReportWithWhatItTook) {
    VirtualTestScanner scanner(UniqueIds());
    BareHost host = Open(scanner.scanner().Path());
    ASSERT_TRUE(host.output);
    struct Case {
        const char* mode;
        std::size_t length;
        std::uint32_t acked;
    };
    // 100 bytes is more than the pipe presentation reads at once: it still
    // takes the report whole.
    const Case cases[] = {{"ok", 64, 64}, {"short", 64, 63}, {"ok", 100, 100}, {"ok", 5000, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.length));
        ASSERT_EQ(scanner.Execute(std::string("writes ") + c.mode), "");
        Bytes report(c.length, 0x41);
        report[0] = 0xFD;
        ASSERT_TRUE(Send(host.output.get(), report));
        const auto ack = Receive(host.output.get());
        ASSERT_TRUE(ack);
        EXPECT_EQ(link::DecodeAck(*ack), c.acked);
    }
    EXPECT_EQ(scanner.events().Lines("out ").size(), std::size(cases));
}

TEST(PipePresentation, StalledReportsWaitUnansweredUntilWritesResume) {
    VirtualTestScanner scanner(UniqueIds());
    BareHost host = Open(scanner.scanner().Path());
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.Execute("writes stall"), "");
    ASSERT_TRUE(Send(host.output.get(), Bytes(64, 0xFD)));
    Bytes ack(16);
    os::OverlappedOperation read;
    auto outcome = read.Read(host.output.get(), ack);
    ASSERT_EQ(outcome.state, State::Pending);
    EXPECT_EQ(read.Wait(200ms).state, State::Pending) << "a stalled report was acked";
    ASSERT_EQ(scanner.Execute("writes ok"), "");
    outcome = read.Wait(5s);
    ASSERT_EQ(outcome.state, State::Done);
    EXPECT_EQ(link::DecodeAck(std::span(ack).first(outcome.bytes)), 64u);
}

// The output pipe belongs to the host that holds the input pipe: taken
// alone, it is hung up on.
TEST(PipePresentation, OutputPipeAloneIsHungUpOn) {
    VirtualTestScanner scanner(UniqueIds());
    UniqueHandle output = link::OpenScannerPipe(link::OutputPipeName(scanner.scanner().Path()), 1000);
    ASSERT_TRUE(output);
    EXPECT_FALSE(Receive(output.get()));
    EXPECT_EQ(scanner.events().Count("opened"), 0);
    // Hung up, it serves the next host whole.
    output = {};
    BareHost host = Open(scanner.scanner().Path());
    EXPECT_TRUE(host.output);
}

TEST(PipePresentation, SlowHostLosesNothing) {
    VirtualTestScanner scanner(UniqueIds());
    BareHost host = Open(scanner.scanner().Path());
    ASSERT_TRUE(host.output);

    // Far more reports than the pipe and the queue hold together.
    constexpr std::size_t reportCount = 2000;
    std::string text(reportCount * 56, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26 + i / 56 % 5);

    std::atomic<bool> reading{false};
    std::vector<Bytes> received;
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        reading = true;
        while (received.size() < reportCount) {
            auto report = Receive(host.input.get());
            if (!report) break;
            received.push_back(std::move(*report));
        }
    });
    EXPECT_EQ(scanner.Execute("scan " + text), "");
    EXPECT_TRUE(reading) << "the scan finished before the host read: it cannot have waited";
    reader.join();
    EXPECT_EQ(received, wire::CutIntoScanDataReports(Bytes(text.begin(), text.end()), 64));
}

TEST(PipePresentation, QueueOutlivesAHostThatLeaves) {
    VirtualTestScanner scanner(UniqueIds());
    const std::string where = scanner.scanner().Path();
    const std::size_t limit = link::QueuedReports;
    BareHost host = Open(where);
    ASSERT_TRUE(host.output);
    // A host that leaves while a scan waits for room ends the wait.
    std::thread leaver([&] {
        std::this_thread::sleep_for(200ms);
        host = {};
    });
    EXPECT_NE(scanner.Execute("scan " + std::string(4000 * 56, 'w')), "");
    leaver.join();
    ASSERT_TRUE(scanner.events().WaitFor("closed"));

    // The next host finds the queue full, then the reports made after it
    // came, in order.
    host = Open(where);
    ASSERT_TRUE(host.output);
    ASSERT_EQ(scanner.Execute("report 0A"), "");
    std::size_t queued = 0;
    for (;;) {
        auto report = Receive(host.input.get());
        ASSERT_TRUE(report.has_value());
        if (*report == Bytes{0x0A}) break;
        ++queued;
    }
    EXPECT_EQ(queued, limit);
}

// Set for the child process OutputPipeIsRefusedToAnotherProcess starts.
constexpr wchar_t ChildPipeVariable[] = L"SCANWIRE_TEST_CHILD_PIPE";

// Runs only as that child: takes the pipe named in the variable and passes
// when the scanner hangs up on it within 5 s.
TEST(PipeChild, IsHungUpOn) {
    wchar_t name[512];
    const DWORD length = ::GetEnvironmentVariableW(ChildPipeVariable, name, std::size(name));
    if (length == 0 || length >= std::size(name)) GTEST_SKIP() << "run by OutputPipeIsRefusedToAnotherProcess";
    UniqueHandle pipe = link::OpenScannerPipe(os::Narrow(name), 2000);
    ASSERT_TRUE(pipe) << link::ErrorText(::GetLastError());
    Bytes buffer(64);
    os::OverlappedOperation read;
    auto outcome = read.Read(pipe.get(), buffer);
    if (outcome.state == State::Pending) outcome = read.Wait(5s);
    ASSERT_NE(outcome.state, State::Pending) << "still connected";
    EXPECT_EQ(outcome.state, State::Failed);
}

// Exit status of this test program run with `arguments`, the variable set
// to `pipe`; -1 when it did not end within 20 s.
int RunChild(const std::string& arguments, const std::string& pipe) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + os::Widen(arguments);
    ::SetEnvironmentVariableW(ChildPipeVariable, os::Widen(pipe).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                          &startup, &process);
    ::SetEnvironmentVariableW(ChildPipeVariable, nullptr);
    if (!started) return -1;
    UniqueHandle child(process.hProcess);
    UniqueHandle thread(process.hThread);
    DWORD status = 0;
    if (::WaitForSingleObject(child.get(), 20000) != WAIT_OBJECT_0) {
        ::TerminateProcess(child.get(), 1);
        return -1;
    }
    ::GetExitCodeProcess(child.get(), &status);
    return static_cast<int>(status);
}

// The output pipe belongs to the process that holds the input pipe: another
// process of the same user that takes it is hung up on, and the host gets it.
TEST(PipePresentation, OutputPipeIsRefusedToAnotherProcess) {
    VirtualTestScanner scanner(UniqueIds());
    const std::string where = scanner.scanner().Path();
    BareHost host;
    host.input = link::OpenScannerPipe(where, 0);
    ASSERT_TRUE(host.input);
    ASSERT_TRUE(Receive(host.input.get()));
    ASSERT_TRUE(scanner.events().WaitFor("opened"));

    EXPECT_EQ(RunChild("--gtest_filter=PipeChild.IsHungUpOn", link::OutputPipeName(where)), 0);

    host.output = link::OpenScannerPipe(link::OutputPipeName(where), 2000);
    ASSERT_TRUE(host.output);
    ASSERT_TRUE(Send(host.output.get(), Bytes(64, 0xFD)));
    const auto ack = Receive(host.output.get());
    ASSERT_TRUE(ack);
    EXPECT_EQ(link::DecodeAck(*ack), 64u);
}

TEST(PipePresentation, UnplugHangsUpAndRemovesTheMarkerPlugBringsThemBack) {
    VirtualTestScanner scanner(UniqueIds());
    const std::string where = scanner.scanner().Path();
    BareHost host = Open(where);
    ASSERT_TRUE(host.input);
    ASSERT_EQ(scanner.Execute("unplug"), "");
    EXPECT_FALSE(Receive(host.input.get()));
    EXPECT_FALSE(MarkerExists(where));
    EXPECT_FALSE(link::OpenScannerPipe(where, 0));

    ASSERT_EQ(scanner.Execute("plug"), "");
    EXPECT_TRUE(MarkerExists(where));
    BareHost again = Open(where);
    EXPECT_TRUE(again.output);
}

TEST(PipePresentation, ANameAlreadyServedIsNotTakenOver) {
    const auto ids = UniqueIds();
    VirtualScannerOptions options;
    options.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "taken");
    VirtualTestScanner first(ids, options);
    try {
        VirtualTestScanner second(ids, options);
        ADD_FAILURE() << "a second scanner took the name";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("another process has a pipe of that name"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(MarkerExists(first.scanner().Path()));
    EXPECT_TRUE(Open(first.scanner().Path()).output);
}

}  // namespace
}  // namespace scanwire::sim
