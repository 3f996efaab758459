// The bench's UI scenarios, written once for both faces: each drives the
// dialog as a user would, through its controls by their template IDs, against
// a virtual scanner, in Chinese (code page 936, LCID 2052). The Win32 face
// runs them from outside under Wine (win32/bench_ui_test.cpp), the Qt face
// in process (ui_scenarios_test.cpp); each adds the scenarios only it has.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace scanbench::uitest {

using std::chrono::milliseconds;

// A dialog under test, its controls by ID.
class BenchUnderTest {
public:
    virtual std::u16string Text(int id) const = 0;
    virtual void SetText(int id, const std::u16string& text) = 0;
    virtual void Click(int id) = 0;
    // As a user's choice: selected, and the dialog told.
    virtual void Select(int id, int index) = 0;
    virtual bool Enabled(int id) const = 0;
    virtual bool Visible(int id) const = 0;
    virtual bool Checked(int id) const = 0;
    virtual std::vector<std::u16string> LogLines() const = 0;
    // Waiting lets the bench run (its timer, its received messages).
    virtual bool WaitFor(const std::function<bool()>& condition, milliseconds limit) = 0;
    void Pause(milliseconds time) {
        WaitFor([] { return false; }, time);
    }

protected:
    ~BenchUnderTest() = default;
};

// The virtual scanner: its commands, and the events it printed.
class ScannerUnderTest {
public:
    virtual void Run(const std::string& command) = 0;
    // The events so far that start with `prefix`, the prefix taken off.
    virtual std::vector<std::string> Lines(const std::string& prefix) const = 0;

protected:
    ~ScannerUnderTest() = default;
};

// What a scenario drives. The scanner presents `vid` and `pid` and answers
// with the serial number 53572D42454E43482D30303030303432
// ("SW-BENCH-0000042").
struct Rig {
    BenchUnderTest& bench;
    ScannerUnderTest& scanner;
    std::u16string vid;
    std::u16string pid;

    void Clear();
    std::size_t Commands() const { return scanner.Lines("command ").size(); }
    bool WaitForLines(const std::string& prefix, std::size_t count, milliseconds limit = milliseconds(10000));
    bool WaitForLogLines(std::size_t count, milliseconds limit = milliseconds(10000));
    // A scanner command, and the log line it makes.
    void Scan(const std::string& command, std::size_t lines);
};

struct Scenario {
    const char* name;
    void (*run)(Rig&);
};

// In order: each starts where the one before left the dialog, from the
// dialog as it starts in Chinese to the device closed again.
std::span<const Scenario> SharedScenarios();

// Where failed checks go; set by the runner.
void SetFailureSink(std::function<void(const std::string&)> sink);
void Check(bool ok, const std::string& what);
void CheckText(const std::u16string& actual, const std::u16string& expected, const std::string& what);
void CheckLog(const BenchUnderTest& bench, const std::vector<std::u16string>& expected, const std::string& what);

std::string Utf8(std::u16string_view text);

// One input report of the scanner, as hex for its report command.
std::string ScanReport(const std::string& fragment, bool moreFollows);

}  // namespace scanbench::uitest
