// The Win32 bench driven from outside, as a user would drive it, against
// the zip's virtual scanner: the shared scenarios (../ui_scenarios.h), then
// the Win32 face's own, in order on one bench and one scanner, clicking,
// typing and reading the dialog's controls by their IDs. Run under Wine with
// the Chinese locale (code page 936, LCID 2052):
//   bench_ui_test.exe SCANBENCH.exe SCANWIRE-SIM.exe
// With --pose the bench is only brought into the state of the README's
// screenshots, its dialog's place printed, and closed when a line is read.
#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>

#include "bench_window.h"
#include "dialog/control_ids.h"
#include "ui_scenarios.h"

namespace scanbench::uitest {
namespace {

namespace id = scanbench::ids;

// Our own IDs, so that no other scanner of the machine answers.
constexpr wchar_t SimVid[] = L"F5CB";
constexpr wchar_t SimPid[] = L"5C33";
constexpr char SerialHex[] = "53572D42454E43482D30303030303432";  // "SW-BENCH-0000042"

// Copies code unit by code unit, which loses nothing because wchar_t has 16 bits on Windows, as
// char16_t has; surrogate pairs pass through as they are. Narrow is the same the other way.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string Narrow(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

void CheckWideText(const std::wstring& actual, const std::wstring& expected, const std::string& what) {
    uitest::CheckText(Narrow(actual), Narrow(expected), what);
}

// Hands each call on to the window driver and converts the strings between the two 16-bit types.
// The window belongs to the caller and must outlive this object.
class Win32Bench : public BenchUnderTest {
public:
    explicit Win32Bench(BenchWindow& window) : window_(window) {}
    std::u16string Text(int id) const override { return Narrow(window_.Text(id)); }
    void SetText(int id, const std::u16string& text) override { window_.SetText(id, Wide(text)); }
    void Click(int id) override { window_.Click(id); }
    void Select(int id, int index) override { window_.Select(id, index); }
    bool Enabled(int id) const override { return window_.Enabled(id); }
    bool Visible(int id) const override { return window_.Visible(id); }
    bool Checked(int id) const override { return window_.Checked(id); }
    std::vector<std::u16string> LogLines() const override {
        std::vector<std::u16string> lines;
        for (const auto& line : window_.LogLines()) lines.push_back(Narrow(line));
        return lines;
    }
    // The bench is a process of its own, so sleeping is enough to let it run and no messages need
    // pumping here. The condition is tested before the clock, so one that already holds succeeds
    // even with a limit of zero.
    bool WaitFor(const std::function<bool()>& condition, milliseconds limit) override {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ::Sleep(20);
        }
        return true;
    }

private:
    BenchWindow& window_;
};

class Win32Scanner : public ScannerUnderTest {
public:
    explicit Win32Scanner(Simulator& sim) : sim_(sim) {}
    void Run(const std::string& command) override { sim_.Run(command); }
    std::vector<std::string> Lines(const std::string& prefix) const override { return sim_.Lines(prefix); }

private:
    Simulator& sim_;
};

// Whether the dialog font has a glyph for every character of `text`: a
// missing one is drawn as a box, which WM_GETTEXT cannot see. The driver
// runs in the bench's Wine and locale, so "MS Shell Dlg" maps alike.
bool DialogFontDraws(const std::wstring& text) {
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height without internal leading: 9 points at 96 dpi
    // give 9 * 96 / 72 = 12, passed as -12.
    HFONT font = ::CreateFontW(-::MulDiv(9, ::GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH, L"MS Shell Dlg");
    // The former font is kept to be selected back before the new one is deleted, since a font
    // still selected into a device context must not be deleted.
    HGDIOBJ previous = ::SelectObject(screen, font);
    std::vector<WORD> glyphs(text.size());
    // With this flag a character without a glyph is reported as 0xFFFF, the value the loop below
    // looks for; without it the font's default glyph would come back and hide the gap.
    const DWORD found = ::GetGlyphIndicesW(screen, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                           GGI_MARK_NONEXISTING_GLYPHS);
    ::SelectObject(screen, previous);
    ::DeleteObject(font);
    ::ReleaseDC(nullptr, screen);
    if (found == GDI_ERROR) return false;
    for (const WORD glyph : glyphs) {
        if (glyph == 0xFFFF) return false;
    }
    return true;
}

// The Win32 face's own scenarios reach the window and the process too.
struct Win32Rig {
    // All members are references to objects that Run owns, so a scenario must not keep them beyond
    // its own call.
    Rig& shared;
    BenchWindow& bench;
    Simulator& sim;
    const std::wstring& benchProgram;  // for scenarios that start benches of their own
};

using Win32Scenario = std::pair<const char*, void (*)(Win32Rig&)>;

// Before the shared scenarios.
const Win32Scenario startScenarios[] = {
    {"runs as Windows in Chinese: code page 936, LCID 2052, the caption, glyphs for the labels",
     [](Win32Rig& r) {
         // Both values are those of the driver's own process, not read from the bench. They come
         // first because the Chinese texts expected further on depend on the locale.
         Check(::GetACP() == 936 && ::GetSystemDefaultLCID() == 2052, "the test runs with code page 936, LCID 2052");
         CheckWideText(r.bench.TextOf(r.bench.Dialog()), L"Scanbench(V1.2)", "caption");
         // The four labels are joined so that one glyph check covers them all; if it fails, the
         // message shows them together.
         const std::wstring labels = r.bench.Text(id::BtnOpenClose) + r.bench.Text(id::GrpReceive) +
                                     r.bench.Text(id::LblTimeout) + r.bench.Text(id::ChkAutoSend);
         Check(DialogFontDraws(labels), "the dialog font draws the Chinese labels: '" + Utf8(labels) + "'");
     }},
    {"its WM_DEVICE_DATA, WM_USER + 1, leaves the dialog manager's DM_SETDEFID of the same number alone",
     [](Win32Rig& r) {
         r.bench.SendToDialog(DM_SETDEFID, id::BtnClear, 0);
         // DM_GETDEFID answers with the button's ID in the low word and DC_HASDEFID in the high
         // word, which is what MAKELRESULT builds for the comparison.
         Check(r.bench.SendToDialog(DM_GETDEFID, 0, 0) == MAKELRESULT(id::BtnClear, DC_HASDEFID),
               "the default button is set");
         // Makes IDOK the default button, so that the scenarios after this one do not run with the
         // clear button in that role.
         r.bench.SendToDialog(DM_SETDEFID, IDOK, 0);
         // This runs before any scenario has opened the device, so an empty log shows that neither
         // message was taken for received data.
         CheckLog(r.shared.bench, {}, "nothing logged");
     }},
};

// After them; the last ends the bench.
const Win32Scenario endScenarios[] = {
    {"the about box from the system menu, modal",
     [](Win32Rig& r) {
         // Posted, not sent: the command runs a modal box, and a sent message would not be
         // answered until that box closes, so the driver could not go on to look for it.
         r.bench.Post(WM_SYSCOMMAND, id::IdmAboutBox, 0);
         HWND about = nullptr;
         // Looks up to 250 times, 20 ms apart, so for about 5 seconds.
         for (int i = 0; i < 250 && about == nullptr; ++i, ::Sleep(20)) {
             about = FindProcessWindow(r.bench.ProcessId(), L"关于 Scanbench");
         }
         Check(about != nullptr, "the about box opened");
         // The checks below need the box's window, so the scenario ends here without it.
         if (about == nullptr) return;
         Check(!::IsWindowEnabled(r.bench.Dialog()), "the main dialog takes no input meanwhile");
         HWND ok = ::GetDlgItem(about, IDOK);
         CheckWideText(r.bench.TextOf(ok), L"确定", "OK button");
         DWORD_PTR result = 0;
         ::SendMessageTimeoutW(ok, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
         // The click can be answered before the modal loop has ended and enabled its owner again,
         // so this polls for up to 100 * 20 ms, 2 seconds.
         for (int i = 0; i < 100 && !::IsWindowEnabled(r.bench.Dialog()); ++i) ::Sleep(20);
         Check(::IsWindowEnabled(r.bench.Dialog()), "the main dialog takes input again");
     }},
    {"closing the bench with auto send running closes the device once",
     [](Win32Rig& r) {
         // The simulator's events pile up over the whole run, so the count is taken before the
         // click and the wait is for one more than that.
         const std::size_t opened = r.sim.Lines("opened").size();
         r.bench.Click(id::BtnOpenClose);
         Check(r.shared.WaitForLines("opened", opened + 1), "opened again");
         r.bench.Click(id::ChkAutoSend);
         r.bench.SetText(id::EditInterval, L"30");
         r.bench.SetText(id::EditSendData, L"04");
         const std::size_t before = r.shared.Commands();
         const std::size_t closed = r.sim.Lines("closed").size();
         r.bench.Click(id::BtnSend);
         // One command could come from the click alone; the second shows that sending repeats by
         // itself.
         Check(r.shared.WaitForLines("command ", before + 2), "auto send runs");
         // Posted so that the driver does not wait for an answer from a window that is about to
         // go.
         r.bench.Post(WM_CLOSE, 0, 0);
         // Starts as a failure: WaitForExit leaves it untouched when it times out, and the exit
         // code check then fails as well.
         DWORD exitCode = 1;
         Check(r.bench.WaitForExit(milliseconds(10000), exitCode), "the bench ended");
         Check(exitCode == 0, "exit code " + std::to_string(exitCode));
         Check(r.shared.WaitForLines("closed", closed + 1), "the scanner was closed");
         // Counted after the closed event has arrived. The simulator's output keeps its order, so
         // commands printed before that event are already in the count, and a higher one after the
         // pause means a send after the close.
         const std::size_t after = r.shared.Commands();
         ::Sleep(300);
         Check(r.shared.Commands() == after, "no sends after the end");
         // WaitForLines is content with more events than asked for, so the exact count is compared
         // separately to catch a second close.
         Check(r.sim.Lines("closed").size() == closed + 1, "closed once");
     }},
    {"Esc, and Enter away from a push button, end a bench as the close box does",
     [](Win32Rig& r) {
         // The bench of the run was closed by the scenario before, so each key gets a new bench,
         // against the same simulator.
         for (const WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
             const std::string way = key == VK_ESCAPE ? "Esc" : "Enter";
             milliseconds startUp{};
             // Local to the loop body: its destructor closes this bench, by force if need be,
             // before the next key is tried, even if a check fails or Stuck is thrown.
             BenchWindow bench(r.benchProgram, startUp);
             bench.SetText(id::EditVid, SimVid);
             bench.SetText(id::EditPid, SimPid);
             const std::size_t closed = r.sim.Lines("closed").size();
             bench.Click(id::BtnOpenClose);
             bench.Click(id::ChkAutoSend);
             bench.SetText(id::EditInterval, L"30");
             bench.SetText(id::EditSendData, L"05");
             const std::size_t before = r.shared.Commands();
             bench.Click(id::BtnSend);
             Check(r.shared.WaitForLines("command ", before + 2), way + ": auto send runs");
             // The key goes to the VID edit, through the dialog's own loop.
             HWND edit = bench.Item(id::EditVid);
             // TRUE says that the first parameter is a window handle, not a direction. The focus
             // has to leave the push buttons, because Enter on a focused one presses it. The keys
             // are posted too: they then pass through the dialog's message loop, which turns them
             // into cancel or the default action, whereas sent ones would go straight to the
             // edit's window procedure. The flags of the key-up mark a key that was down and is
             // being released.
             bench.Post(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
             ::PostMessageW(edit, WM_KEYDOWN, key, 1);
             ::PostMessageW(edit, WM_KEYUP, key, 0xC0000001);
             DWORD exitCode = 1;
             Check(bench.WaitForExit(milliseconds(10000), exitCode) && exitCode == 0, way + ": the bench ended");
             Check(r.shared.WaitForLines("closed", closed + 1), way + ": the scanner was closed");
             const std::size_t after = r.shared.Commands();
             ::Sleep(200);
             Check(r.shared.Commands() == after && r.sim.Lines("closed").size() == closed + 1,
                   way + ": no sends afterwards, closed once");
         }
     }},
};

// Starts the simulator, then the bench, and runs the three tables in order. Returns 0 when no
// check failed or after posing, otherwise 1. The simulator is declared first and so destroyed
// last: the bench closes while its scanner is still there.
int Run(const std::wstring& benchProgram, const std::wstring& simProgram, bool pose) {
    // The digits are ASCII, so widening them one by one is enough. sizeof counts the terminating
    // null, hence the minus one: 33 becomes 32 digits, 16 bytes of serial number.
    Simulator sim(simProgram, std::wstring(L"--vid ") + SimVid + L" --pid " + SimPid + L" --serial " +
                                  std::wstring(SerialHex, SerialHex + sizeof SerialHex - 1));
    // The bench is started after this line has come, so the virtual scanner is there when a
    // scenario opens it.
    if (!sim.WaitForLines("ready", 1, milliseconds(120000))) {
        std::cout << "FAIL: the simulator did not start\n";
        return 1;
    }
    milliseconds startUp{};
    BenchWindow bench(benchProgram, startUp);
    std::cout << "scanbench.exe showed its dialog after " << startUp.count() << " ms\n";
    Win32Bench benchUnderTest(bench);
    Win32Scanner scanner(sim);
    Rig rig{benchUnderTest, scanner, Narrow(SimVid), Narrow(SimPid)};
    Win32Rig win32Rig{rig, bench, sim, benchProgram};

    if (pose) {
        bench.SetText(id::EditVid, SimVid);
        bench.SetText(id::EditPid, SimPid);
        bench.Click(id::BtnOpenClose);
        // The second arguments are running totals of log lines, not counts per scan: 2, 3 and 4,
        // one more with each scan.
        rig.Scan("scan 4006381333931", 2);
        rig.Scan("scan https://example.com/a-code-long-enough-to-travel-in-three-reports-of-56-bytes-each", 3);
        rig.Scan("scanhex D6 D0 CE C4", 4);
        bench.Click(id::BtnReadSn);
        bench.SetText(id::EditSendData, L"16 4D 0D");
        RECT place;
        ::GetWindowRect(bench.Dialog(), &place);
        // Printed as left, top, width and height. endl flushes, which matters because the program
        // then blocks on its input while the reader waits for this line.
        std::cout << "window " << place.left << " " << place.top << " " << place.right - place.left << " "
                  << place.bottom - place.top << std::endl;
        std::string line;
        // Holds the pose until a line or the end of input arrives; returning then closes the bench
        // and the simulator through their destructors.
        std::getline(std::cin, line);
        return 0;
    }

    int failures = 0;
    // The sink refers to this function's own counter, so checks may run only while Run is active.
    SetFailureSink([&](const std::string& what) {
        ++failures;
        std::cout << "    FAIL: " << what << "\n";
    });
    // One scenario, timed; false once the bench has gone after a failure.
    const auto run = [&](const char* name, const std::function<void()>& scenario) {
        // Failures are counted over the whole run, so a scenario passes when the number is the
        // same before and after it.
        const int before = failures;
        const auto start = std::chrono::steady_clock::now();
        // A control that is missing or does not answer ends its scenario here as one more failed
        // check, instead of ending the whole run.
        try {
            scenario();
        } catch (const Stuck& stuck) {
            Check(false, stuck.what);
        }
        const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << (failures == before ? "ok   " : "FAIL ") << name << " (" << took.count() << " ms)" << std::endl;
        DWORD exitCode = 0;
        // A limit of zero just asks whether the bench has ended. The closing scenario ends it on
        // purpose: if it passes, the result is true and the Esc and Enter scenario still runs; if
        // one of its checks fails with the bench gone, the result is false and the rest is left
        // out.
        return failures == before || !bench.WaitForExit(milliseconds(0), exitCode);
    };
    bool going = true;
    // Each scenario by name, not as a structured binding: clang 14 cannot
    // capture one in a lambda.
    for (const auto& entry : startScenarios) going = going && run(entry.first, [&] { entry.second(win32Rig); });
    // Once going is false, the && keeps run from being called, so the remaining scenarios are
    // neither run nor printed.
    for (const auto& entry : SharedScenarios()) going = going && run(entry.name, [&] { entry.run(rig); });
    for (const auto& entry : endScenarios) going = going && run(entry.first, [&] { entry.second(win32Rig); });
    std::cout << (failures == 0 ? "all scenarios passed" : std::to_string(failures) + " checks failed") << "\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace scanbench::uitest

// Exits with 0 when all went well, 1 for a failure and 2 for wrong usage.
int main() {
    // Wide arguments without a compiler's wide entry point.
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // The program's own name counts as an argument, so two paths make three.
    if (argv == nullptr || argc < 3) {
        std::cerr << "usage: bench_ui_test SCANBENCH.exe SCANWIRE-SIM.exe [--pose]\n";
        return 2;
    }
    // Catches what escapes Run, such as a program that does not start or a control that is stuck
    // while posing. Stuck has a clause of its own, and its what is a field, not a function.
    try {
        // Posing is recognised as the third argument only, after both programs.
        return scanbench::uitest::Run(argv[1], argv[2], argc > 3 && std::wstring(argv[3]) == L"--pose");
    } catch (const std::exception& e) {
        std::cout << "FAIL: " << e.what() << "\n";
    } catch (const scanbench::uitest::Stuck& stuck) {
        std::cout << "FAIL: " << stuck.what << "\n";
    }
    return 1;
}
