#include "ui_scenarios.h"

#include <cstdio>

#include "dialog/control_ids.h"

namespace scanbench::uitest {

namespace {

namespace id = scanbench::ids;

std::function<void(const std::string&)> failureSink;

const Scenario scenarios[] = {
    {"starts in Chinese where the system's locale is 2052",
     [](Rig& r) {
         CheckText(r.bench.Text(id::BtnOpenClose), u"打开设备", "open button");
         CheckText(r.bench.Text(id::CmbLanguage), u"中文", "language");
         CheckText(r.bench.Text(id::GrpReceive), u"信息提示", "receive group");
         CheckText(r.bench.Text(id::LblCharset), u"编码格式:", "charset label");
         CheckText(r.bench.Text(id::CmbCharset), u"GBK", "charset");
         CheckText(r.bench.Text(id::EditVid), u"F5CA", "VID");
         CheckText(r.bench.Text(id::EditPid), u"5C01", "PID");
         CheckText(r.bench.Text(id::EditRecvCount), u"0", "byte counter");
         Check(r.bench.Checked(id::ChkHex) && !r.bench.Checked(id::ChkAutoSend), "Hex checked, Auto Send not");
         for (const int button : {id::BtnSend, id::BtnReadSn, id::BtnConnectStatus}) {
             Check(!r.bench.Enabled(button), "button " + std::to_string(button) + " disabled while closed");
         }
         Check(!r.bench.Visible(id::LblInterval) && !r.bench.Visible(id::EditInterval), "interval hidden");
     }},
    {"switches language both ways, labels and messages alike",
     [](Rig& r) {
         r.Clear();
         r.bench.Select(id::CmbLanguage, 1);
         CheckText(r.bench.Text(id::CmbLanguage), u"English", "language");
         const std::pair<int, const char16_t*> english[] = {
             {id::BtnOpenClose, u"OpenDevice"},
             {id::GrpReceive, u"Message"},
             {id::BtnClear, u"Clear"},
             {id::LblCharset, u"CharSet:"},
             {id::BtnConnectStatus, u"ConnectStatus"},
             {id::BtnReadSn, u"ReadSN"},
             {id::GrpSend, u"For Sending"},
             {id::ChkHex, u"Hex"},
             {id::ChkAutoSend, u"Auto Send"},
             {id::BtnSend, u"Send"},
             {id::LblTimeout, u"RecTimeOut(ms):"},
             {id::BtnSetTimeout, u"Set"},
         };
         for (const auto& [control, text] : english) CheckText(r.bench.Text(control), text, "English label");
         r.bench.Click(id::BtnSetTimeout);
         r.bench.Select(id::CmbLanguage, 0);
         CheckText(r.bench.Text(id::CmbLanguage), u"中文", "language");
         const std::pair<int, const char16_t*> chinese[] = {
             {id::BtnOpenClose, u"打开设备"},
             {id::GrpReceive, u"信息提示"},
             {id::BtnClear, u"清除"},
             {id::LblCharset, u"编码格式:"},
             {id::BtnConnectStatus, u"连接状态"},
             {id::BtnReadSn, u"读取设备SN"},
             {id::GrpSend, u"发送"},
             {id::ChkHex, u"16进制"},
             {id::ChkAutoSend, u"自动发送"},
             {id::BtnSend, u"发送"},
             {id::LblTimeout, u"接收超时(ms):"},
             {id::BtnSetTimeout, u"设置"},
         };
         for (const auto& [control, text] : chinese) CheckText(r.bench.Text(control), text, "Chinese label");
         r.bench.Click(id::BtnSetTimeout);
         CheckLog(r.bench, {u"Set Timeout failed(Timeout:50-5000ms).", u"超时时间设置失败（超时时间：50-5000ms）."},
                  "one message in each language");
     }},
    {"takes receive time-outs of 50 to 5000 ms only",
     [](Rig& r) {
         const std::pair<const char16_t*, bool> cases[] = {{u"49", false},  {u"50", true},    {u"0050", true},
                                                           {u"5000", true}, {u"5001", false}, {u"", false}};
         for (const auto& [text, accepted] : cases) {
             r.Clear();
             r.bench.SetText(id::EditTimeout, text);
             r.bench.Click(id::BtnSetTimeout);
             CheckLog(r.bench, {accepted ? u"超时时间设置成功。" : u"超时时间设置失败（超时时间：50-5000ms）."},
                      "time-out '" + Utf8(text) + "'");
         }
         r.bench.SetText(id::EditTimeout, u"100");
         r.bench.Click(id::BtnSetTimeout);
     }},
    {"opens: bad IDs, no such scanner, then the simulator",
     [](Rig& r) {
         r.Clear();
         r.bench.SetText(id::EditVid, u"12h");
         r.bench.Click(id::BtnOpenClose);
         r.bench.SetText(id::EditVid, u"0001");
         r.bench.SetText(id::EditPid, u"0001");  // nobody presents these
         r.bench.Click(id::BtnOpenClose);
         CheckText(r.bench.Text(id::BtnOpenClose), u"打开设备", "open button after failures");
         Check(!r.bench.Enabled(id::BtnSend), "Send disabled after failures");
         r.bench.SetText(id::EditVid, r.vid);
         r.bench.SetText(id::EditPid, r.pid);
         r.bench.Click(id::BtnOpenClose);
         CheckLog(r.bench, {u"打开设备失败：VID,PID输入错误", u"打开设备失败", u"设备已打开"}, "three opens");
         CheckText(r.bench.Text(id::BtnOpenClose), u"关闭设备", "close button");
         for (const int button : {id::BtnSend, id::BtnReadSn, id::BtnConnectStatus}) {
             Check(r.bench.Enabled(button), "button " + std::to_string(button) + " enabled while open");
         }
         Check(r.WaitForLines("opened", 1), "the scanner was opened");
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
         CheckLog(r.bench, {u"中文", u"hello", u"中", u"4142"}, "three character sets");
         CheckText(r.bench.Text(id::EditRecvCount), u"14", "byte counter");
     }},
    {"marks an incomplete message with Receive error",
     [](Rig& r) {
         r.bench.Select(id::CmbCharset, 0);
         r.Clear();
         r.Scan("report " + ScanReport("AB", true), 1);  // its next fragment never comes
         CheckLog(r.bench, {u"ABReceive error"}, "incomplete message");
         CheckText(r.bench.Text(id::EditRecvCount), u"2", "byte counter");
     }},
    {"reads the serial number in hex and as text",
     [](Rig& r) {
         r.Clear();
         r.bench.Select(id::CmbCharset, 2);
         r.bench.Click(id::BtnReadSn);
         r.bench.Select(id::CmbCharset, 0);
         r.bench.Click(id::BtnReadSn);
         CheckLog(r.bench, {u"53572D42454E43482D30303030303432", u"SW-BENCH-0000042"}, "serial number");
         Check(r.bench.Enabled(id::BtnReadSn), "ReadSN enabled again");
     }},
    {"tells the connection state",
     [](Rig& r) {
         r.Clear();
         r.bench.Click(id::BtnConnectStatus);
         r.scanner.Run("answer none");
         r.bench.Click(id::BtnConnectStatus);
         r.scanner.Run("answer normal");
         CheckLog(r.bench, {u"设备已连接", u"设备未连接"}, "connection state");
     }},
    {"sends text and hex, 8192 bytes at most",
     [](Rig& r) {
         struct Case {
             bool hex;
             std::u16string data;
             std::size_t sentBytes;  // 0: nothing sent
             const char16_t* line;   // nullptr: nothing logged
         };
         const std::size_t first = r.Commands();
         const Case cases[] = {
             {true, u"01 02 0a FF", 4, nullptr},
             {true, u"ABC", 1, nullptr},
             {true, u"12,34", 0, u"非有效的16进制数据"},
             {true, u"１２", 0, u"非有效的16进制数据"},
             {true, u"", 0, u"发送数据为空"},
             {false, u"中", 3, nullptr},
             {true, std::u16string(8192 * 2, u'7'), 8192, nullptr},
             {true, std::u16string(8193 * 2, u'7'), 0, u"发送数据长度超过8K"},
             {false, std::u16string(8191, u'x'), 8192, nullptr},
             {false, std::u16string(8192, u'x'), 0, u"发送数据长度超过8K"},
         };
         for (const auto& c : cases) {
             const std::string label = (c.hex ? "hex '" : "text '") + Utf8(c.data).substr(0, 12) + "' (" +
                                       std::to_string(c.data.size()) + " characters)";
             r.Clear();
             const std::size_t before = r.Commands();
             if (r.bench.Checked(id::ChkHex) != c.hex) r.bench.Click(id::ChkHex);
             r.bench.SetText(id::EditSendData, c.data);
             r.bench.Click(id::BtnSend);  // returns once the scanner has taken every report
             CheckLog(r.bench, c.line == nullptr ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.line},
                      label);
             if (c.sentBytes == 0) {
                 Check(r.Commands() == before, label + ": nothing sent");
                 continue;
             }
             Check(r.WaitForLines("command ", before + 1), label + ": sent");
             const auto commands = r.scanner.Lines("command ");
             Check(commands.size() == before + 1 && commands.back().size() == 2 * c.sentBytes,
                   label + ": " + std::to_string(c.sentBytes) + " bytes sent");
         }
         const auto commands = r.scanner.Lines("command ");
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
         CheckText(r.bench.Text(id::LblInterval), u"间隔(ms):", "interval label");
         r.bench.SetText(id::EditInterval, u"1");
         r.bench.SetText(id::EditSendData, u"01");
         r.bench.Click(id::BtnSend);
         CheckLog(r.bench, {u"发送间隔为大于1的数"}, "interval 1");
         r.Clear();
         const std::size_t before = r.Commands();
         r.bench.SetText(id::EditInterval, u"30");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), u"停止发送", "stop label");
         r.bench.SetText(id::EditSendData, u"02");  // too late for this run
         Check(r.WaitForLines("command ", before + 4), "four sends");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), u"发送", "send label after stop");
         r.bench.Pause(milliseconds(200));  // a tick already queued may still come
         const std::size_t stopped = r.Commands();
         r.bench.Pause(milliseconds(300));
         Check(r.Commands() == stopped, "no sends after stop");
         const auto commands = r.scanner.Lines("command ");
         bool allOld = true;
         for (std::size_t i = before; i < commands.size(); ++i) allOld = allOld && commands[i] == "01";
         Check(allOld, "every tick sent the payload of the starting click");
         CheckLog(r.bench, {}, "nothing logged");
     }},
    {"auto send halted by an unplug, then cleared by one click",
     [](Rig& r) {
         r.Clear();
         r.bench.SetText(id::EditSendData, u"03");
         const std::size_t before = r.Commands();
         r.bench.Click(id::BtnSend);
         Check(r.WaitForLines("command ", before + 1), "auto send runs");
         r.scanner.Run("unplug");
         r.bench.Pause(milliseconds(500));  // the next tick fails and halts the timer
         r.scanner.Run("plug");
         r.bench.Pause(milliseconds(1000));  // the library takes the scanner up again; a timer still running would send
         const std::size_t halted = r.Commands();
         r.bench.Pause(milliseconds(300));
         Check(r.Commands() == halted, "no sends once halted");
         CheckText(r.bench.Text(id::BtnSend), u"停止发送", "the stop label stays");
         r.bench.Click(id::BtnSend);
         CheckText(r.bench.Text(id::BtnSend), u"发送", "send label after one click");
         Check(r.Commands() == halted, "that click sent nothing");
         CheckLog(r.bench, {}, "nothing logged");
         r.bench.Click(id::ChkAutoSend);
         Check(!r.bench.Visible(id::EditInterval), "interval hidden again");
     }},
    {"closes the device",
     [](Rig& r) {
         r.Clear();
         const std::size_t closed = r.scanner.Lines("closed").size();
         r.bench.Click(id::BtnOpenClose);
         CheckLog(r.bench, {u"设备已关闭"}, "close");
         CheckText(r.bench.Text(id::BtnOpenClose), u"打开设备", "open button");
         Check(!r.bench.Enabled(id::BtnSend) && !r.bench.Enabled(id::BtnReadSn), "buttons disabled");
         Check(r.WaitForLines("closed", closed + 1), "the scanner was closed");
     }},
};

}  // namespace

std::span<const Scenario> SharedScenarios() { return scenarios; }

void SetFailureSink(std::function<void(const std::string&)> sink) { failureSink = std::move(sink); }

void Check(bool ok, const std::string& what) {
    if (!ok && failureSink) failureSink(what);
}

void CheckText(const std::u16string& actual, const std::u16string& expected, const std::string& what) {
    Check(actual == expected, what + ": '" + Utf8(actual) + "', expected '" + Utf8(expected) + "'");
}

void CheckLog(const BenchUnderTest& bench, const std::vector<std::u16string>& expected, const std::string& what) {
    const auto lines = bench.LogLines();
    std::string shown;
    for (const auto& line : lines) {
        shown += '[';
        shown += Utf8(line).substr(0, 80);
        shown += ']';
    }
    Check(lines == expected, what + ": the log reads " + shown);
}

void Rig::Clear() { bench.Click(id::BtnClear); }

bool Rig::WaitForLines(const std::string& prefix, std::size_t count, milliseconds limit) {
    return bench.WaitFor([&] { return scanner.Lines(prefix).size() >= count; }, limit);
}

bool Rig::WaitForLogLines(std::size_t count, milliseconds limit) {
    return bench.WaitFor([&] { return bench.LogLines().size() >= count; }, limit);
}

void Rig::Scan(const std::string& command, std::size_t lines) {
    scanner.Run(command);
    Check(WaitForLogLines(lines), "a line for " + command);
}

std::string Utf8(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | c >> 6);
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | c >> 12);
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | c >> 18);
            bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

std::string ScanReport(const std::string& fragment, bool moreFollows) {
    std::string bytes(64, '\0');
    bytes[0] = 0x02;
    bytes[1] = static_cast<char>(fragment.size());
    bytes[2] = 0x5D, bytes[3] = 0x51, bytes[4] = 0x31;
    for (std::size_t i = 0; i < fragment.size(); ++i) bytes[5 + i] = fragment[i];
    bytes[61] = 0x51, bytes[62] = 0x51, bytes[63] = moreFollows ? 1 : 0;
    std::string hex;
    char digits[3];
    for (const char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(b));
        hex += digits;
    }
    return hex;
}

}  // namespace scanbench::uitest
