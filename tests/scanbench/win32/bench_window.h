// The driver's hold on a running scanbench.exe and on a scanwire-sim.exe it
// started: the bench's dialog found by its caption and its controls by their
// template IDs, clicked, typed into and read through window messages, each
// with a time limit so that a stuck bench fails the test instead of hanging
// it; the simulator's commands on its standard input and its events read
// from its standard output.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scanbench::uitest {

using std::chrono::milliseconds;

// A message the bench did not answer in time.
struct Stuck {
    std::string what;
};

class Simulator {
public:
    Simulator(const std::wstring& program, const std::wstring& arguments);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    void Run(const std::string& command);
    // The events printed so far that start with `prefix`, the prefix taken off.
    std::vector<std::string> Lines(const std::string& prefix) const;
    bool WaitForLines(const std::string& prefix, std::size_t count, milliseconds limit = milliseconds(10000)) const;

private:
    void Read();

    PROCESS_INFORMATION process_{};
    HANDLE toSim_ = nullptr;
    HANDLE fromSim_ = nullptr;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class BenchWindow {
public:
    // Starts the bench and waits for its dialog; `startUp` gets the time it took.
    BenchWindow(const std::wstring& program, milliseconds& startUp);
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const;
    std::wstring Text(int id) const;
    std::wstring TextOf(HWND window) const;
    void SetText(int id, const std::wstring& text);
    void Click(int id);
    // CB_SETCURSEL notifies nobody: the driver tells the dialog itself, as a
    // user's choice would.
    void Select(int id, int index);
    bool Enabled(int id) const;
    bool Visible(int id) const;
    bool Checked(int id) const;
    std::vector<std::wstring> LogLines() const;
    bool WaitForLogLines(std::size_t count, milliseconds limit = milliseconds(10000)) const;

    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    // Sent to the dialog itself, with the time limit; its result.
    LRESULT SendToDialog(UINT message, WPARAM wParam, LPARAM lParam) { return Send(dialog_, message, wParam, lParam); }
    // Waits for the process to end; its exit code, or nothing in time.
    bool WaitForExit(milliseconds limit, DWORD& exitCode);
    DWORD ProcessId() const { return process_.dwProcessId; }

private:
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;

    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

// The top-level window of process `processId` with this caption, or null.
HWND FindProcessWindow(DWORD processId, const std::wstring& caption);

std::string Utf8(const std::wstring& text);

}  // namespace scanbench::uitest
