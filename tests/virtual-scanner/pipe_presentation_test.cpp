// The scanner on its Windows pipes, with a bare host, where pipes differ
// from the socket: output reports of any length and their acks, the output
// pipe kept for the host that holds the input pipe, and a name another
// process serves. What every presentation does is in presentation_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "bare_host.h"
#include "link/protocol.h"
#include "link/windows/pipe_io.h"
#include "link/windows/pipe_names.h"
#include "os/windows/error_text.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "scanner_ids.h"
#include "virtual_test_scanner.h"

namespace scanwire::testing {
namespace {

using os::UniqueHandle;

TEST(PipePresentation, AnswersEachOutputReportWithWhatItTook) {
    VirtualTestScanner scanner(UniqueIds());
    BareHost host = OpenBareHost(scanner.scanner().Path());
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
        ASSERT_TRUE(Send(host.output, report));
        EXPECT_EQ(ReceiveAck(host), c.acked);
    }
    EXPECT_EQ(scanner.events().Lines("out ").size(), std::size(cases));
}

// The output pipe belongs to the host that holds the input pipe: taken
// alone, it is hung up on.
TEST(PipePresentation, OutputPipeAloneIsHungUpOn) {
    VirtualTestScanner scanner(UniqueIds());
    HostEnd output = link::OpenScannerPipe(link::OutputPipeName(scanner.scanner().Path()), 1000);
    ASSERT_TRUE(output);
    EXPECT_TRUE(HungUp(output));
    EXPECT_EQ(scanner.events().Count("opened"), 0);
    // Hung up, it serves the next host whole.
    output = {};
    BareHost host = OpenBareHost(scanner.scanner().Path());
    EXPECT_TRUE(host.output);
}

// Set for the child process OutputPipeIsRefusedToAnotherProcess starts.
constexpr wchar_t ChildPipeVariable[] = L"SCANWIRE_TEST_CHILD_PIPE";

// Runs only as that child: takes the pipe named in the variable and passes
// when the scanner hangs up on it.
TEST(PipeChild, IsHungUpOn) {
    wchar_t name[512];
    const DWORD length = ::GetEnvironmentVariableW(ChildPipeVariable, name, std::size(name));
    if (length == 0 || length >= std::size(name)) GTEST_SKIP() << "run by OutputPipeIsRefusedToAnotherProcess";
    const HostEnd pipe = link::OpenScannerPipe(os::Narrow(name), 2000);
    ASSERT_TRUE(pipe) << os::ErrorText(::GetLastError());
    EXPECT_TRUE(HungUp(pipe)) << "still connected";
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
    host.input = Connect(where);
    ASSERT_TRUE(host.input);
    ASSERT_TRUE(Receive(host.input));  // the hello
    ASSERT_TRUE(scanner.events().WaitFor("opened"));

    EXPECT_EQ(RunChild("--gtest_filter=PipeChild.IsHungUpOn", link::OutputPipeName(where)), 0);

    host.output = link::OpenScannerPipe(link::OutputPipeName(where), 2000);
    ASSERT_TRUE(host.output);
    ASSERT_TRUE(Send(host.output, Bytes(64, 0xFD)));
    EXPECT_EQ(ReceiveAck(host), 64u);
}

// The variable as a case sets it (nullptr: unset) for one scope.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(name, old, std::size(old));
        if (length > 0 && length < std::size(old)) old_ = std::wstring(old, length);
        ::SetEnvironmentVariableW(name, value);
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// The marker folder comes from the shell, not from the environment: a host
// or a scanner started with a scrubbed one still meets the other.
TEST(PipePresentation, MarkerIsFoundWhateverLocalAppDataSays) {
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"C:\\nowhere-of-ours"}) {
        SCOPED_TRACE(value ? "elsewhere" : "unset");
        const ScopedVariable localAppData(L"LOCALAPPDATA", value);
        VirtualTestScanner scanner(UniqueIds());
        EXPECT_TRUE(Listed(scanner.scanner().Path()));
        EXPECT_TRUE(OpenBareHost(scanner.scanner().Path()).output);
    }
}

TEST(PipePresentation, ANameAlreadyServedIsNotTakenOver) {
    const auto ids = UniqueIds();
    sim::VirtualScannerOptions options;
    options.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "taken");
    VirtualTestScanner first(ids, options);
    try {
        VirtualTestScanner second(ids, options);
        ADD_FAILURE() << "a second scanner took the name";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("another process has a pipe of that name"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Listed(first.scanner().Path()));
    EXPECT_TRUE(OpenBareHost(first.scanner().Path()).output);
}

}  // namespace
}  // namespace scanwire::testing
