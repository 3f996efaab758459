/*
 * Starts the two programs the tests drive and talks to each in its own way: to the simulator in
 * text lines over its redirected standard streams, to the bench by window messages to its dialog
 * and controls. A reader thread gathers the simulator's output in a list guarded by a mutex and
 * wakes waiting callers at each new line. The bench's dialog is found by process and caption;
 * messages that need an answer then go through one function with a time limit, which throws Stuck
 * rather than hang. Both constructors throw if their program does not come up.
 */
#include "bench_window.h"

#include <stdexcept>

namespace scanbench::uitest {

namespace {

constexpr UINT MessageLimitMs = 15000;  // a GetDeviceSn waits 500 ms; Wine on a busy machine more

// The quotes keep a program path with spaces in one piece. The arguments are appended as they are,
// so the caller quotes them where needed.
std::wstring CommandLine(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    return line;
}

template <typename Condition>
bool WaitFor(Condition condition, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ::Sleep(20);
    }
    return true;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. With the length given explicitly, no terminating null is
    // counted: one Chinese character such as 中 gives 3 bytes.
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

Simulator::Simulator(const std::wstring& program, const std::wstring& arguments) {
    // Makes both ends of each pipe inheritable; the two ends kept here are then taken out again.
    // If the simulator inherited the writing end of its own input, closing it here would not give
    // it an end of input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE simIn = nullptr;
    HANDLE simOut = nullptr;
    if (!::CreatePipe(&simIn, &toSim_, &inherit, 0) || !::CreatePipe(&fromSim_, &simOut, &inherit, 0)) {
        throw std::runtime_error("no pipes for the simulator");
    }
    ::SetHandleInformation(toSim_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromSim_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = simIn;
    startup.hStdOutput = simOut;
    startup.hStdError = simOut;
    // CreateProcessW may write into the command line, so it needs a buffer of its own. Once the
    // process has started, this side's copies of the simulator's ends are closed; with its output
    // end still open here, the reader would not see the pipe end.
    std::wstring line = CommandLine(program, arguments);
    const BOOL started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
    ::CloseHandle(simIn);
    ::CloseHandle(simOut);
    if (!started) throw std::runtime_error("the simulator did not start");
    // Started last, when the pipe it reads from is set up and nothing further in the constructor
    // can throw.
    reader_ = std::thread([this] { Read(); });
}

// The order matters: the simulator is asked to quit and its input closed, and it gets 10 seconds
// before it is ended by force. Its end of the output pipe closes with it, which lets the reader
// finish, so the join comes after that and the reading handle is closed last.
Simulator::~Simulator() {
    Run("quit");
    ::CloseHandle(toSim_);
    ::WaitForSingleObject(process_.hProcess, 10000);
    ::TerminateProcess(process_.hProcess, 1);  // only if it has not ended
    reader_.join();
    ::CloseHandle(fromSim_);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
}

void Simulator::Run(const std::string& command) {
    const std::string line = command + "\n";
    DWORD written = 0;
    ::WriteFile(toSim_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Runs on the reader thread until the pipe ends. Reads may split lines anywhere, so the rest waits
// in pending: "ope" followed by "ned\nclo" stores "opened" and keeps "clo".
void Simulator::Read() {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(fromSim_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            changed_.notify_all();
        }
    }
}

// Searches the whole history and returns copies, so the caller needs no lock. The prefix must
// stand at the start: for "command ", the line "command 04" gives "04".
std::vector<std::string> Simulator::Lines(const std::string& prefix) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

// Counts from the simulator's start, so callers pass a total, not an increase. Waiting releases
// the mutex, which lets the reader add lines, and a count already reached returns at once.
bool Simulator::WaitForLines(const std::string& prefix, std::size_t count, milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        std::size_t found = 0;
        for (const auto& line : lines_) found += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return found >= count;
    });
}

namespace {

struct WindowSearch {
    DWORD processId;
    const std::wstring* caption;
    HWND found;
};

// Called for each top-level window; FALSE ends the enumeration at the first match. Process,
// caption and visibility must all fit, so another program's window of the same title is passed
// over.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t title[128] = {};
    ::GetWindowTextW(window, title, 128);
    if (owner == search.processId && *search.caption == title && ::IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const std::wstring& caption) {
    WindowSearch search{processId, &caption, nullptr};
    ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BenchWindow::BenchWindow(const std::wstring& program, milliseconds& startUp) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = CommandLine(program, L"");
    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        throw std::runtime_error("scanbench.exe did not start");
    }
    // The condition also stores the window it finds, so dialog_ itself tells afterwards whether
    // the wait succeeded.
    WaitFor([&] { return (dialog_ = FindProcessWindow(process_.dwProcessId, L"Scanbench(V1.2)")) != nullptr; },
            milliseconds(120000));
    startUp = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    if (dialog_ == nullptr) throw std::runtime_error("the bench's dialog did not appear");
}

BenchWindow::~BenchWindow() {
    // A bench that a scenario has already ended needs just its handles closed. One still running
    // is asked to close and ended by force after 10 seconds.
    if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        ::PostMessageW(dialog_, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process_.hProcess, 1);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
}

LRESULT BenchWindow::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    // Zero here means no answer in time or a failed call; the window's own answer comes back in
    // result, where zero is a normal value.
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, MessageLimitMs,
                               &result)) {
        throw Stuck{"message " + std::to_string(message) + " was not answered within " +
                    std::to_string(MessageLimitMs) + " ms"};
    }
    return static_cast<LRESULT>(result);
}

HWND BenchWindow::Item(int id) const {
    HWND item = ::GetDlgItem(dialog_, id);
    if (item == nullptr) throw Stuck{"the dialog has no control " + std::to_string(id)};
    return item;
}

std::wstring BenchWindow::TextOf(HWND window) const {
    const auto length = static_cast<std::size_t>(Send(window, WM_GETTEXTLENGTH, 0, 0));
    // The length leaves out the terminating null, so one more is reserved, and the text is then
    // cut to what was copied: "F5CB" has length 4, a buffer of 5 and 4 copied. The system carries
    // the buffer across processes for WM_GETTEXT.
    std::wstring text(length + 1, L'\0');
    const auto copied =
        static_cast<std::size_t>(Send(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied);
    return text;
}

std::wstring BenchWindow::Text(int id) const { return TextOf(Item(id)); }

void BenchWindow::SetText(int id, const std::wstring& text) {
    Send(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Returns once the bench has handled the click, so what the handler did can be read straight away.
void BenchWindow::Click(int id) { Send(Item(id), BM_CLICK, 0, 0); }

// CB_SETCURSEL does not notify the dialog, so the message that a user's choice would cause is sent
// after it.
void BenchWindow::Select(int id, int index) {
    Send(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Send(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
}

bool BenchWindow::Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }
bool BenchWindow::Visible(int id) const { return ::IsWindowVisible(Item(id)) != FALSE; }
bool BenchWindow::Checked(int id) const { return Send(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::vector<std::wstring> BenchWindow::LogLines() const {
    const std::wstring log = Text(1020);
    std::vector<std::wstring> lines;
    // Steps over the two characters of each line end. "a\r\nb\r\n" gives "a" from 0 and "b" from
    // 3, then start is 6, the size, and the loop ends without an empty last line.
    for (std::size_t start = 0, end; start < log.size(); start = end + 2) {
        end = log.find(L"\r\n", start);
        if (end == std::wstring::npos) end = log.size();
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

bool BenchWindow::WaitForLogLines(std::size_t count, milliseconds limit) const {
    return WaitFor([&] { return LogLines().size() >= count; }, limit);
}

void BenchWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) { ::PostMessageW(dialog_, message, wParam, lParam); }

// Writes exitCode only when the process has ended within the limit; on false the caller's value
// stands.
bool BenchWindow::WaitForExit(milliseconds limit, DWORD& exitCode) {
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
    ::GetExitCodeProcess(process_.hProcess, &exitCode);
    return true;
}

}  // namespace scanbench::uitest
