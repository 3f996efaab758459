// The Win32 bench driven from outside, as a user would drive it, against
// the zip's virtual scanner: every scenario of the table below runs in
// order on one bench and one scanner, clicking, typing and reading the
// dialog's controls by their IDs. Run under Wine with the Chinese locale
// (code page 936, LCID 2052):
//   bench_ui_test.exe SCANBENCH.exe SCANWIRE-SIM.exe
// With --pose the bench is only brought into the state of the README's
// screenshots, its dialog's place printed, and closed when a line is read.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "bench_window.h"
#include "dialog/control_ids.h"

namespace scanbench::uitest {
namespace {

namespace id = scanbench::ids;

// Our own IDs, so that no other scanner of the machine answers.
constexpr wchar_t SimVid[] = L"F5CB";
constexpr wchar_t SimPid[] = L"5C33";
constexpr char SerialHex[] = "53572D42454E43482D30303030303432";  // "SW-BENCH-0000042"

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::cout << "    FAIL: " << what << "\n";
}

void CheckText(const std::wstring& actual, const std::wstring& expected, const std::string& what) {
    Check(actual == expected, what + ": '" + Utf8(actual) + "', expected '" + Utf8(expected) + "'");
}

void CheckLog(const BenchWindow& bench, const std::vector<std::wstring>& expected, const std::string& what) {
    const auto lines = bench.LogLines();
    std::string shown;
    for (const auto& line : lines) {
        shown += '[';
        shown += Utf8(line).substr(0, 80);
        shown += ']';
    }
    Check(lines == expected, what + ": the log reads " + shown);
}

// Whether the dialog font has a glyph for every character of `text`: a
// missing one is drawn as a box, which WM_GETTEXT cannot see. The driver
// runs in the bench's Wine and locale, so "MS Shell Dlg" maps alike.
bool DialogFontDraws(const std::wstring& text) {
    HDC screen = ::GetDC(nullptr);
    HFONT font = ::CreateFontW(-::MulDiv(9, ::GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                               FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    HGDIOBJ previous = ::SelectObject(screen, font);
    std::vector<WORD> glyphs(text.size());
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

// One input report of the scanner: the fragment, and whether more follows.
std::string ScanReport(const std::string& fragment, bool more) {
    std::string bytes(64, '\0');
    bytes[0] = 0x02;
    bytes[1] = static_cast<char>(fragment.size());
    bytes[2] = 0x5D, bytes[3] = 0x51, bytes[4] = 0x31;
    for (std::size_t i = 0; i < fragment.size(); ++i) bytes[5 + i] = fragment[i];
    bytes[61] = 0x51, bytes[62] = 0x51, bytes[63] = more ? 1 : 0;
    std::string hex;
    char digits[3];
    for (const char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(b));
        hex += digits;
    }
    return hex;
}

struct Rig {
    BenchWindow& bench;
    Simulator& sim;
    const std::wstring& benchProgram;  // for scenarios that start benches of their own

    void Clear() { bench.Click(id::BtnClear); }
    std::size_t Commands() const { return sim.Lines("command ").size(); }
    void Scan(const std::string& command, std::size_t lines) {
        sim.Run(command);
        Check(bench.WaitForLogLines(lines), "a line for " + command);
    }
};

using Scenario = std::pair<const char*, std::function<void(Rig&)>>;

const Scenario scenarios[] = {
    {"starts in Chinese where the system's locale is 2052",
     [](Rig& r) {
         Check(::GetACP() == 936 && ::GetSystemDefaultLCID() == 2052, "the test runs with code page 936, LCID 2052");
         CheckText(r.bench.TextOf(r.bench.Dialog()), L"Scanbench(V1.2)", "caption");
         CheckText(r.bench.Text(id::BtnOpenClose), L"打开设备", "open button");
         CheckText(r.bench.Text(id::CmbLanguage), L"中文", "language");
         CheckText(r.bench.Text(id::GrpReceive), L"信息提示", "receive group");
         CheckText(r.bench.Text(id::LblCharset), L"编码格式:", "charset label");
         CheckText(r.bench.Text(id::CmbCharset), L"GBK", "charset");
         CheckText(r.bench.Text(id::EditVid), L"F5CA", "VID");
         CheckText(r.bench.Text(id::EditPid), L"5C01", "PID");
         CheckText(r.bench.Text(id::EditRecvCount), L"0", "byte counter");
         Check(r.bench.Checked(id::ChkHex) && !r.bench.Checked(id::ChkAutoSend), "Hex checked, Auto Send not");
         for (const int button : {id::BtnSend, id::BtnReadSn, id::BtnConnectStatus}) {
             Check(!r.bench.Enabled(button), "button " + std::to_string(button) + " disabled while closed");
         }
         Check(!r.bench.Visible(id::LblInterval) && !r.bench.Visible(id::EditInterval), "interval hidden");
         const std::wstring labels = r.bench.Text(id::BtnOpenClose) + r.bench.Text(id::GrpReceive) +
                                     r.bench.Text(id::LblTimeout) + r.bench.Text(id::ChkAutoSend);
         Check(DialogFontDraws(labels), "the dialog font draws the Chinese labels: '" + Utf8(labels) + "'");
     }},
    {"switches language both ways, labels and messages alike",
     [](Rig& r) {
         r.Clear();
         r.bench.Select(id::CmbLanguage, 1);
         CheckText(r.bench.Text(id::CmbLanguage), L"English", "language");
         const std::pair<int, const wchar_t*> english[] = {
             {id::BtnOpenClose, L"OpenDevice"}, {id::GrpReceive, L"Message"},      {id::BtnClear, L"Clear"},
             {id::LblCharset, L"CharSet:"},     {id::BtnConnectStatus, L"ConnectStatus"}, {id::BtnReadSn, L"ReadSN"},
             {id::GrpSend, L"For Sending"},     {id::ChkHex, L"Hex"},          {id::ChkAutoSend, L"Auto Send"},
             {id::BtnSend, L"Send"},            {id::LblTimeout, L"RecTimeOut(ms):"}, {id::BtnSetTimeout, L"Set"},
         };
         for (const auto& [control, text] : english) CheckText(r.bench.Text(control), text, "English label");
         r.bench.Click(id::BtnSetTimeout);
         r.bench.Select(id::CmbLanguage, 0);
         CheckText(r.bench.Text(id::CmbLanguage), L"中文", "language");
         const std::pair<int, const wchar_t*> chinese[] = {
             {id::BtnOpenClose, L"打开设备"}, {id::GrpReceive, L"信息提示"}, {id::BtnClear, L"清除"},
             {id::LblCharset, L"编码格式:"}, {id::BtnConnectStatus, L"连接状态"}, {id::BtnReadSn, L"读取设备SN"},
             {id::GrpSend, L"发送"},         {id::ChkHex, L"16进制"},     {id::ChkAutoSend, L"自动发送"},
             {id::BtnSend, L"发送"},         {id::LblTimeout, L"接收超时(ms):"}, {id::BtnSetTimeout, L"设置"},
         };
         for (const auto& [control, text] : chinese) CheckText(r.bench.Text(control), text, "Chinese label");
         r.bench.Click(id::BtnSetTimeout);
         CheckLog(r.bench, {L"Set Timeout failed(Timeout:50-5000ms).", L"超时时间设置失败（超时时间：50-5000ms）."},
                  "one message in each language");
     }},
    {"takes receive time-outs of 50 to 5000 ms only",
     [](Rig& r) {
         const std::pair<const wchar_t*, bool> cases[] = {
             {L"49", false}, {L"50", true}, {L"0050", true}, {L"5000", true}, {L"5001", false}, {L"", false}};
         for (const auto& [text, accepted] : cases) {
             r.Clear();
             r.bench.SetText(id::EditTimeout, text);
             r.bench.Click(id::BtnSetTimeout);
             CheckLog(r.bench, {accepted ? L"超时时间设置成功。" : L"超时时间设置失败（超时时间：50-5000ms）."},
                      "time-out '" + Utf8(text) + "'");
         }
         r.bench.SetText(id::EditTimeout, L"100");
         r.bench.Click(id::BtnSetTimeout);
     }},
    {"opens: bad IDs, no such scanner, then the simulator",
     [](Rig& r) {
         r.Clear();
         r.bench.SetText(id::EditVid, L"12h");
         r.bench.Click(id::BtnOpenClose);
         r.bench.SetText(id::EditVid, L"F5CB");
         r.bench.SetText(id::EditPid, L"5C3F");  // nobody presents these
         r.bench.Click(id::BtnOpenClose);
         CheckText(r.bench.Text(id::BtnOpenClose), L"打开设备", "open button after failures");
         Check(!r.bench.Enabled(id::BtnSend), "Send disabled after failures");
         r.bench.SetText(id::EditVid, SimVid);
         r.bench.SetText(id::EditPid, SimPid);
         r.bench.Click(id::BtnOpenClose);
         CheckLog(r.bench, {L"打开设备失败：VID,PID输入错误", L"打开设备失败", L"设备已打开"}, "three opens");
         CheckText(r.bench.Text(id::BtnOpenClose), L"关闭设备", "close button");
         for (const int button : {id::BtnSend, id::BtnReadSn, id::BtnConnectStatus}) {
             Check(r.bench.Enabled(button), "button " + std::to_string(button) + " enabled while open");
         }
         Check(r.sim.WaitForLines("opened", 1), "the scanner was opened");
     }},
    {"shows scans in GBK, UTF8 and HEX and counts their bytes",
     [](Rig& r) {
         r.Clear();
         r.Scan("scanhex D6 D0 CE C4", 1);  // "中文" in code page 936
         r.Scan("scan hello", 2);
         r.bench.Select(id::CmbCharset, 1);
         r.Scan("scanhex E4 B8 AD", 3);  // "中" in UTF-8
         r.bench.Select(id::CmbCharset, 2);
         r.Scan("scan AB", 4);
         CheckLog(r.bench, {L"中文", L"hello", L"中", L"4142"}, "three character sets");
         CheckText(r.bench.Text(id::EditRecvCount), L"14", "byte counter");
     }},
    {"marks an incomplete message with Receive error",
     [](Rig& r) {
         r.bench.Select(id::CmbCharset, 0);
         r.Clear();
         r.Scan("report " + ScanReport("AB", true), 1);  // its next fragment never comes
         CheckLog(r.bench, {L"ABReceive error"}, "incomplete message");
         CheckText(r.bench.Text(id::EditRecvCount), L"2", "byte counter");
     }},
    {"reads the serial number in hex and as text",
     [](Rig& r) {
         r.Clear();
         r.bench.Select(id::CmbCharset, 2);
         r.bench.Click(id::BtnReadSn);
         r.bench.Select(id::CmbCharset, 0);
         r.bench.Click(id::BtnReadSn);
         CheckLog(r.bench, {L"53572D42454E43482D30303030303432", L"SW-BENCH-0000042"}, "serial number");
         Check(r.bench.Enabled(id::BtnReadSn), "ReadSN enabled again");
     }},
    {"tells the connection state",
     [](Rig& r) {
         r.Clear();
         r.bench.Click(id::BtnConnectStatus);
         r.sim.Run("answer none");
         r.bench.Click(id::BtnConnectStatus);
         r.sim.Run("answer normal");
         CheckLog(r.bench, {L"设备已连接", L"设备未连接"}, "connection state");
     }},
    {"sends text and hex, 8192 bytes at most",
     [](Rig& r) {
         struct Case {
             bool hex;
             std::wstring data;
             std::size_t sentBytes;  // 0: nothing sent
             const wchar_t* line;    // nullptr: nothing logged
         };
         const std::size_t first = r.Commands();
         const Case cases[] = {
             {true, L"01 02 0a FF", 4, nullptr},
             {true, L"ABC", 1, nullptr},
             {true, L"12,34", 0, L"非有效的16进制数据"},
             {true, L"１２", 0, L"非有效的16进制数据"},
             {true, L"", 0, L"发送数据为空"},
             {false, L"中", 3, nullptr},
             {true, std::wstring(8192 * 2, L'7'), 8192, nullptr},
             {true, std::wstring(8193 * 2, L'7'), 0, L"发送数据长度超过8K"},
             {false, std::wstring(8191, L'x'), 8192, nullptr},
             {false, std::wstring(8192, L'x'), 0, L"发送数据长度超过8K"},
         };
         for (const auto& c : cases) {
             const std::string label = (c.hex ? "hex '" : "text '") + Utf8(c.data).substr(0, 12) + "' (" +
                                       std::to_string(c.data.size()) + " characters)";
             r.Clear();
             const std::size_t before = r.Commands();
             if (r.bench.Checked(id::ChkHex) != c.hex) r.bench.Click(id::ChkHex);
             r.bench.SetText(id::EditSendData, c.data);
             r.bench.Click(id::BtnSend);  // returns once the scanner has taken every report
             CheckLog(r.bench, c.line == nullptr ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.line},
                      label);
             if (c.sentBytes == 0) {
                 Check(r.Commands() == before, label + ": nothing sent");
                 continue;
             }
             Check(r.sim.WaitForLines("command ", before + 1), label + ": sent");
             const auto commands = r.sim.Lines("command ");
             Check(commands.size() == before + 1 && commands.back().size() == 2 * c.sentBytes,
                   label + ": " + std::to_string(c.sentBytes) + " bytes sent");
         }
         const auto commands = r.sim.Lines("command ");
         Check(commands.size() >= first + 3 && commands[first] == "01020AFF" && commands[first + 1] == "AB" &&
                   commands[first + 2] == "D6D000",
               "the payloads' bytes");
         r.bench.Click(id::ChkHex);  // hex again
     }},
    {"auto send: refused interval, started, frozen payload, stopped",
     [](Rig& r) {
         r.Clear();
         r.bench.Click(id::ChkAutoSend);
         Check(r.bench.Visible(id::LblInterval) && r.bench.Visible(id::EditInterval), "interval shown");
         CheckText(r.bench.Text(id::LblInterval), L"间隔(ms):", "interval label");
         r.bench.SetText(id::EditInterval, L"1");
         r.bench.SetText(id::EditSendData, L"01");
         r.bench.Click(id::BtnSend);
         CheckLog(r.bench, {L"发送间隔为大于1的数"}, "interval 1");
         r.Clear();
         const std::size_t before = r.Commands();
         r.bench.SetText(id::EditInterval, L"30");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), L"停止发送", "stop label");
         r.bench.SetText(id::EditSendData, L"02");  // too late for this run
         Check(r.sim.WaitForLines("command ", before + 4), "four sends");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), L"发送", "send label after stop");
         ::Sleep(200);  // a tick already queued may still come
         const std::size_t stopped = r.Commands();
         ::Sleep(300);
         Check(r.Commands() == stopped, "no sends after stop");
         const auto commands = r.sim.Lines("command ");
         bool allOld = true;
         for (std::size_t i = before; i < commands.size(); ++i) allOld = allOld && commands[i] == "01";
         Check(allOld, "every tick sent the payload of the starting click");
         CheckLog(r.bench, {}, "nothing logged");
     }},
    {"auto send halted by an unplug, then cleared by one click",
     [](Rig& r) {
         r.Clear();
         r.bench.SetText(id::EditSendData, L"03");
         const std::size_t before = r.Commands();
         r.bench.Click(id::BtnSend);
         Check(r.sim.WaitForLines("command ", before + 1), "auto send runs");
         r.sim.Run("unplug");
         ::Sleep(500);  // the next tick fails and halts the timer
         r.sim.Run("plug");
         ::Sleep(1000);  // the library takes the scanner up again; a timer still running would send
         const std::size_t halted = r.Commands();
         ::Sleep(300);
         Check(r.Commands() == halted, "no sends once halted");
         CheckText(r.bench.Text(id::BtnSend), L"停止发送", "the stop label stays");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), L"发送", "send label after one click");
         Check(r.Commands() == halted, "that click sent nothing");
         CheckLog(r.bench, {}, "nothing logged");
         r.bench.Click(id::ChkAutoSend);
         Check(!r.bench.Visible(id::EditInterval), "interval hidden again");
     }},
    {"the about box from the system menu, modal",
     [](Rig& r) {
         r.bench.Post(WM_SYSCOMMAND, id::IdmAboutBox, 0);
         HWND about = nullptr;
         for (int i = 0; i < 250 && about == nullptr; ++i, ::Sleep(20)) {
             about = FindProcessWindow(r.bench.ProcessId(), L"关于 Scanbench");
         }
         Check(about != nullptr, "the about box opened");
         if (about == nullptr) return;
         Check(!::IsWindowEnabled(r.bench.Dialog()), "the main dialog takes no input meanwhile");
         HWND ok = ::GetDlgItem(about, IDOK);
         CheckText(r.bench.TextOf(ok), L"确定", "OK button");
         DWORD_PTR result = 0;
         ::SendMessageTimeoutW(ok, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
         for (int i = 0; i < 100 && !::IsWindowEnabled(r.bench.Dialog()); ++i) ::Sleep(20);
         Check(::IsWindowEnabled(r.bench.Dialog()), "the main dialog takes input again");
     }},
    {"closes the device",
     [](Rig& r) {
         r.Clear();
         const std::size_t closed = r.sim.Lines("closed").size();
         r.bench.Click(id::BtnOpenClose);
         CheckLog(r.bench, {L"设备已关闭"}, "close");
         CheckText(r.bench.Text(id::BtnOpenClose), L"打开设备", "open button");
         Check(!r.bench.Enabled(id::BtnSend) && !r.bench.Enabled(id::BtnReadSn), "buttons disabled");
         Check(r.sim.WaitForLines("closed", closed + 1), "the scanner was closed");
     }},
    {"closing the bench with auto send running closes the device once",
     [](Rig& r) {
         const std::size_t opened = r.sim.Lines("opened").size();
         r.bench.Click(id::BtnOpenClose);
         Check(r.sim.WaitForLines("opened", opened + 1), "opened again");
         r.bench.Click(id::ChkAutoSend);
         r.bench.SetText(id::EditInterval, L"30");
         r.bench.SetText(id::EditSendData, L"04");
         const std::size_t before = r.Commands();
         const std::size_t closed = r.sim.Lines("closed").size();
         r.bench.Click(id::BtnSend);
         Check(r.sim.WaitForLines("command ", before + 2), "auto send runs");
         r.bench.Post(WM_CLOSE, 0, 0);
         DWORD exitCode = 1;
         Check(r.bench.WaitForExit(milliseconds(10000), exitCode), "the bench ended");
         Check(exitCode == 0, "exit code " + std::to_string(exitCode));
         Check(r.sim.WaitForLines("closed", closed + 1), "the scanner was closed");
         const std::size_t after = r.Commands();
         ::Sleep(300);
         Check(r.Commands() == after, "no sends after the end");
         Check(r.sim.Lines("closed").size() == closed + 1, "closed once");
     }},
    {"Esc, and Enter away from a push button, end a bench as the close box does",
     [](Rig& r) {
         for (const WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
             const std::string way = key == VK_ESCAPE ? "Esc" : "Enter";
             milliseconds startUp{};
             BenchWindow bench(r.benchProgram, startUp);
             bench.SetText(id::EditVid, SimVid);
             bench.SetText(id::EditPid, SimPid);
             const std::size_t closed = r.sim.Lines("closed").size();
             bench.Click(id::BtnOpenClose);
             bench.Click(id::ChkAutoSend);
             bench.SetText(id::EditInterval, L"30");
             bench.SetText(id::EditSendData, L"05");
             const std::size_t before = r.Commands();
             bench.Click(id::BtnSend);
             Check(r.sim.WaitForLines("command ", before + 2), way + ": auto send runs");
             // The key goes to the VID edit, through the dialog's own loop.
             HWND edit = bench.Item(id::EditVid);
             bench.Post(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
             ::PostMessageW(edit, WM_KEYDOWN, key, 1);
             ::PostMessageW(edit, WM_KEYUP, key, 0xC0000001);
             DWORD exitCode = 1;
             Check(bench.WaitForExit(milliseconds(10000), exitCode) && exitCode == 0, way + ": the bench ended");
             Check(r.sim.WaitForLines("closed", closed + 1), way + ": the scanner was closed");
             const std::size_t after = r.Commands();
             ::Sleep(200);
             Check(r.Commands() == after && r.sim.Lines("closed").size() == closed + 1,
                   way + ": no sends afterwards, closed once");
         }
     }},
};

int Run(const std::wstring& benchProgram, const std::wstring& simProgram, bool pose) {
    Simulator sim(simProgram, std::wstring(L"--vid ") + SimVid + L" --pid " + SimPid + L" --serial " +
                                  std::wstring(SerialHex, SerialHex + sizeof SerialHex - 1));
    if (!sim.WaitForLines("ready", 1, milliseconds(120000))) {
        std::cout << "FAIL: the simulator did not start\n";
        return 1;
    }
    milliseconds startUp{};
    BenchWindow bench(benchProgram, startUp);
    std::cout << "scanbench.exe showed its dialog after " << startUp.count() << " ms\n";
    Rig rig{bench, sim, benchProgram};

    if (pose) {
        bench.SetText(id::EditVid, SimVid);
        bench.SetText(id::EditPid, SimPid);
        bench.Click(id::BtnOpenClose);
        rig.Scan("scan 4006381333931", 2);
        rig.Scan("scan https://example.com/a-code-long-enough-to-travel-in-three-reports-of-56-bytes-each", 3);
        rig.Scan("scanhex D6 D0 CE C4", 4);
        bench.Click(id::BtnReadSn);
        bench.SetText(id::EditSendData, L"16 4D 0D");
        RECT place;
        ::GetWindowRect(bench.Dialog(), &place);
        std::cout << "window " << place.left << " " << place.top << " " << place.right - place.left << " "
                  << place.bottom - place.top << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }

    for (const auto& [name, run] : scenarios) {
        const int before = failures;
        const auto start = std::chrono::steady_clock::now();
        try {
            run(rig);
        } catch (const Stuck& stuck) {
            Check(false, stuck.what);
        }
        const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << (failures == before ? "ok   " : "FAIL ") << name << " (" << took.count() << " ms)" << std::endl;
        DWORD exitCode = 0;
        if (failures != before && bench.WaitForExit(milliseconds(0), exitCode)) {
            break;  // the bench has gone: nothing further can run
        }
    }
    std::cout << (failures == 0 ? "all scenarios passed" : std::to_string(failures) + " checks failed") << "\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace scanbench::uitest

int main() {
    // Wide arguments without a compiler's wide entry point.
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) {
        std::cerr << "usage: bench_ui_test SCANBENCH.exe SCANWIRE-SIM.exe [--pose]\n";
        return 2;
    }
    try {
        return scanbench::uitest::Run(argv[1], argv[2], argc > 3 && std::wstring(argv[3]) == L"--pose");
    } catch (const std::exception& e) {
        std::cout << "FAIL: " << e.what() << "\n";
    } catch (const scanbench::uitest::Stuck& stuck) {
        std::cout << "FAIL: " << stuck.what << "\n";
    }
    return 1;
}
