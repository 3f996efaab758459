// The Windows build against the kernel's real HID stack, through Wine's HID
// bus and class driver: uhid scanners in this process, and under Wine the
// `scanwire` command and a small host of the seven exports
// (windows_exports_host.cpp), which this program drives line by line.
// Booted as /init of a virtual machine whose root is the host's, by
// run_windows_vm_test.sh, which writes the machine's /config:
//   out DIR                   the writable share, for the summary
//   module PATH               each module to load, in order
//   udevd PATH                udevadm, started as systemd-udevd with no rules
//   prefix DIR                the Wine prefix made on the host
//   target NAME LOADER DIR    a build to run: Wine's loader for it and its bin folder
// Prints one line per case and a summary line, which also goes to out/summary.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "guest.h"
#include "hex.h"
#include "message_collector.h"
#include "sim_program.h"
#include "uhid_scanner.h"
#include "virtual_scanner.h"
#include "wire/scan_data_report.h"
#include "vm_cases.h"

namespace {

using namespace std::chrono_literals;
using scanwire::sim::ToHex;
using scanwire::sim::VirtualScannerOptions;
using scanwire::testing::DeliveredMessage;
using scanwire::testing::EventLog;
using scanwire::vm::SimProgram;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr unsigned VendorId = 0xF5CA;

struct Target {
    std::string name;    // x64, x86
    std::string loader;  // Wine's loader for the build's programs
    std::string bin;     // the folder of scanwire.exe, scanwire.dll and the host
    unsigned productBase;
};

struct Config {
    std::string out, udevd, prefix;
    std::vector<std::string> modules;
    std::vector<Target> targets;
};

Config ReadConfig(const char* path) {
    Config config;
    std::ifstream file(path);
    unsigned productBase = 0x7100;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "out") words >> config.out;
        if (key == "udevd") words >> config.udevd;
        if (key == "prefix") words >> config.prefix;
        if (key == "module") config.modules.emplace_back(), words >> config.modules.back();
        if (key == "target") {
            Target target;
            words >> target.name >> target.loader >> target.bin;
            target.productBase = productBase;
            productBase += 0x100;  // each build its own IDs: Wine may keep a removed one a moment
            config.targets.push_back(target);
        }
    }
    return config;
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct RunResult {
    int status = -1;  // -1: did not end normally, or not within the limit
    std::string output;
};

// A program to its end, its stdout kept; killed at `limit`. args[0] is the
// name it is started under.
RunResult Run(const std::string& path, std::vector<std::string> args, std::chrono::milliseconds limit) {
    RunResult result;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    const auto deadline = Clock::now() + limit;
    for (bool open = pid > 0; open;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
        char chunk[512];
        const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (got <= 0)
            open = false;
        else
            result.output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (pid <= 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// --- the machine's services ---

// udevd with no rules at all: Wine's HID bus learns of hidraw nodes that
// come and go from its events. The rules the host has are hidden, not
// removed: tmpfs over their folders, in this machine only.
std::string StartUdevd(const std::string& udevadm) {
    for (const char* rules : {"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        struct stat info {};
        if (::lstat(rules, &info) == 0 && S_ISDIR(info.st_mode)) ::mount("tmpfs", rules, "tmpfs", 0, "mode=0755");
    }
    const auto run = Run(udevadm, {"systemd-udevd", "--daemon"}, 20s);
    if (run.status != 0) return "systemd-udevd --daemon: status " + std::to_string(run.status);
    return {};
}

// Wine's server for the prefix, kept while the machine lives, and its
// services (the HID bus among them) started by wineboot.
std::string StartWine(const Config& config, const Target& first) {
    ::setenv("WINEPREFIX", config.prefix.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ::setenv("HOME", "/root", 1);
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    ::setenv("SCANWIRE_LOG", "error", 1);
    const auto server = Run(FolderOf(first.loader) + "/wineserver", {"wineserver", "-p"}, 30s);
    if (server.status != 0) return "wineserver -p: status " + std::to_string(server.status);
    const auto boot = Run(first.loader, {first.loader, "wineboot"}, 180s);
    if (boot.status != 0) return "wineboot: status " + std::to_string(boot.status);
    return {};
}

// --- what the cases drive ---

std::string IdsText(unsigned productId) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", VendorId, productId);
    return ids;
}

// What `scanwire list` shows under Wine.
std::string List(const Target& target) {
    return Run(target.loader, {target.loader, target.bin + "/scanwire.exe", "list"}, 60s).output;
}

// A uhid scanner with its event log; each case gives its own product ID.
struct UhidScanner : scanwire::vm::UhidScanner {
    UhidScanner(unsigned productId, VirtualScannerOptions options = {})
        : scanwire::vm::UhidScanner(VendorId, productId, std::move(options)) {}
};

// The exports host under Wine. Answers and messages come on one stream:
// messages are kept aside as they are read.
class ExportsHost {
public:
    explicit ExportsHost(const Target& target)
        : target_(target), program_({target.loader, target.bin + "/vm_windows_exports_host.exe"}) {}
    ~ExportsHost() {
        if (program_.Started()) program_.Finish(10s);
    }

    // The answer after "= ", or "(no answer)".
    std::string Call(const std::string& command, std::chrono::milliseconds limit = 15s) {
        program_.Send(command);
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const std::string line = NextLine(deadline);
            if (line.starts_with("= ")) return line.substr(2);
        }
        return "(no answer)";
    }
    bool Ok(const std::string& command) { return Call(command) == "1"; }

    // Opens `productId`, asking again until Wine presents it or `limit` passes.
    bool Open(unsigned productId, std::chrono::milliseconds limit = 15s) {
        char command[32];
        std::snprintf(command, sizeof command, "open %x %x", VendorId, productId);
        if (Until(command, limit)) return true;
        // What Wine presents instead, for the failure.
        std::printf("  [%s] scanwire list:\n%s", target_.name.c_str(), List(target_).c_str());
        return false;
    }

    // Asks `command` until it answers 1 or `limit` passes.
    bool Until(const std::string& command, std::chrono::milliseconds limit) {
        for (const auto deadline = Clock::now() + limit;;) {
            if (Ok(command)) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
    }

    bool WaitForMessages(std::size_t count, std::chrono::milliseconds limit = 10s) {
        const auto deadline = Clock::now() + limit;
        while (messages_.size() < count && Clock::now() < deadline) NextLine(deadline);
        return messages_.size() >= count;
    }
    // Whatever else has come by now.
    void Drain(std::chrono::milliseconds span) {
        const auto deadline = Clock::now() + span;
        while (Clock::now() < deadline) NextLine(deadline);
    }
    const std::vector<DeliveredMessage>& messages() const { return messages_; }

private:
    std::string NextLine(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return {};
        std::string line = program_.NextLine(left);
        if (line.ends_with('\r')) line.pop_back();  // a Windows program's text output
        if (line.starts_with("message ")) {
            std::istringstream words(line.substr(8));
            int status = -1;
            std::string hex;
            words >> status >> hex;
            std::string bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
            }
            messages_.push_back({bytes, status});
        }
        return line;
    }

    const Target& target_;
    SimProgram program_;
    std::vector<DeliveredMessage> messages_;
};

// The scanners plugged in so far: each stays until the machine ends. Wine's
// HID bus may leave a removed node presented, without IDs (0000:0000),
// until a node of the same name goes again, and refuses a scanner the
// kernel gives that name meanwhile: kept plugged, no name is given twice.
std::vector<std::unique_ptr<UhidScanner>> plugged;

UhidScanner& Plug(unsigned productId, VirtualScannerOptions options = {}) {
    plugged.push_back(std::make_unique<UhidScanner>(productId, std::move(options)));
    return *plugged.back();
}

bool WaitUntilNotPresented(const Target& target, unsigned productId) {
    for (const auto deadline = Clock::now() + 15s; Clock::now() < deadline;) {
        if (List(target).find("\n" + IdsText(productId)) == std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

using scanwire::vm::Outcome;

Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string Describe(const std::vector<DeliveredMessage>& messages) {
    std::string text;
    for (const auto& m : messages) {
        text += "[" + std::to_string(m.bytes.size()) + " bytes, status " + std::to_string(m.status) + "] ";
    }
    return text.empty() ? "none" : text;
}

// --- the cases ---

void ListAndSerialByTheCommand(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x01;
    VirtualScannerOptions options;
    const std::string serial = "VM-WINE-SERIAL-1";
    std::copy(serial.begin(), serial.end(), options.serial.begin());
    Plug(pid, options);
    const std::string command = target.bin + "/scanwire.exe";
    // The scanner's row, and the line below it with the strings Wine's HID
    // bus gives the device: the kernel's name for it and its unique ID,
    // which the simulator makes the serial number in hex.
    std::string row, names;
    for (const auto deadline = Clock::now() + 15s; row.empty() && Clock::now() < deadline;) {
        std::istringstream lines(List(target));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!row.empty() && names.empty() && line.starts_with("   ")) names = line;
            if (line.starts_with(IdsText(pid))) row = line;
        }
    }
    if (!o.Expect(!row.empty(), "scanwire list never showed " + IdsText(pid))) return;
    o.Expect(row.find(" hid ") != std::string::npos && row.find(" scanwire ") != std::string::npos &&
                 row.find("\\\\?\\hid#vid_f5ca&pid_") != std::string::npos,
             "list row: " + row);
    const std::string serialHex = ToHex(std::vector<std::uint8_t>(serial.begin(), serial.end()));
    o.Expect(names.find("Scanwire virtual scanner") != std::string::npos &&
                 names.find("serial " + serialHex) != std::string::npos,
             "list's names line: '" + names + "'");
    std::printf("  [%s] listed as: %s\n", target.name.c_str(), names.c_str());
    const auto sn = Run(target.loader, {target.loader, command, "sn", IdsText(pid)}, 60s);
    o.Expect(sn.status == 0 && sn.output.find(serial) != std::string::npos,
             "scanwire sn: status " + std::to_string(sn.status) + ", " + sn.output);
}

void ScansOfOneAndSeveralReports(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x02;
    UhidScanner& scanner = Plug(pid);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    host.Ok("callback");
    std::string code;
    for (int i = 0; code.size() < 150; ++i) code += "code-" + std::to_string(i) + ";";  // three reports
    scanner.Run("scan short");
    scanner.Run("scan " + code);
    if (!o.Expect(host.WaitForMessages(2), "messages: " + Describe(host.messages()))) return;
    const std::vector<DeliveredMessage> expected{{"short", SCANWIRE_MESSAGE_COMPLETE},
                                                 {code, SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(host.messages() == expected, "messages: " + Describe(host.messages()));
}

void ReceiveTimeOutCuts(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x03;
    UhidScanner& scanner = Plug(pid);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    host.Ok("callback");
    o.Expect(host.Ok("timeout 100"), "SetReceiveTimeOut(100) refused");
    const std::string message(60, 'x');
    const auto reports = scanwire::wire::CutIntoScanDataReports(BytesOf(message), 64);
    scanner.Run("report " + ToHex(reports[0]));
    if (!o.Expect(host.WaitForMessages(1), "the first part was not delivered")) return;
    scanner.Run("report " + ToHex(reports[1]));
    if (!o.Expect(host.WaitForMessages(2), "the late part was not delivered")) return;
    const std::vector<DeliveredMessage> expected{{message.substr(0, 56), SCANWIRE_MESSAGE_INCOMPLETE},
                                                 {message.substr(56), SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(host.messages() == expected, "messages: " + Describe(host.messages()));
}

void CommandOfSeveralReports(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x04;
    UhidScanner& scanner = Plug(pid);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    Bytes command(130);
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i * 7);
    // Every report is counted whole although the class driver says one byte less.
    if (!o.Expect(host.Ok("write " + ToHex(command)), "WriteUsb failed")) return;
    if (!o.Expect(scanner.events().WaitForLines("command ", 1), "no command joined")) return;
    const auto outs = scanner.events().Lines("out ");
    if (!o.Expect(outs.size() == 3, std::to_string(outs.size()) + " output reports")) return;
    o.Expect(outs[0].starts_with("FD3CFF") && outs[0].ends_with("01"), "first report " + outs[0]);
    o.Expect(outs[2].starts_with("FD0AFF") && outs[2].ends_with("00"), "last report " + outs[2]);
    o.Expect(scanner.events().Lines("command ").front() == ToHex(command), "command joined wrong");
}

void SerialNumberAndConnectStaus(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x05;
    VirtualScannerOptions options;
    const std::string serial = "VM-WINE-SERIAL-5";
    std::copy(serial.begin(), serial.end(), options.serial.begin());
    UhidScanner& scanner = Plug(pid, options);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    host.Ok("callback");
    const std::string sn = host.Call("sn");
    o.Expect(sn == "1 " + ToHex(BytesOf(serial)), "GetDeviceSn: " + sn);
    o.Expect(host.Ok("status"), "ConnectStaus false with an answering scanner");
    scanner.Run("answer none");
    o.Expect(host.Call("status") == "0", "ConnectStaus true without an answer");
    host.Drain(300ms);
    o.Expect(host.messages().empty(), "an answer reached the callback: " + Describe(host.messages()));
}

// The receive time-out is long: the cut message can only come from the unplug.
void UnplugNoticedWithTheCutMessageIncomplete(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x06;
    UhidScanner& scanner = Plug(pid);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    host.Ok("callback");
    o.Expect(host.Ok("timeout 5000"), "SetReceiveTimeOut(5000) refused");
    const std::string message(60, 'u');
    const auto reports = scanwire::wire::CutIntoScanDataReports(BytesOf(message), 64);
    scanner.Run("report " + ToHex(reports[0]));
    host.Drain(1s);  // read, and kept waiting for its rest
    scanner.Run("unplug");
    const auto unplugged = Clock::now();
    if (!o.Expect(host.WaitForMessages(1, 4s), "no message within 4 s of the unplug")) return;
    std::printf("  [%s] the cut message came %lld ms after the unplug\n", target.name.c_str(),
                MillisecondsSince(unplugged));
    const std::vector<DeliveredMessage> expected{{message.substr(0, 56), SCANWIRE_MESSAGE_INCOMPLETE}};
    o.Expect(host.messages() == expected, "messages: " + Describe(host.messages()));
    o.Expect(host.Call("status") == "0", "ConnectStaus true while the scanner is gone");
    o.Expect(host.Call("write 41") == "0", "WriteUsb succeeded on a removed scanner");
}

void ReplugTakenUpWithoutAReopen(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x07;
    UhidScanner& scanner = Plug(pid);
    ExportsHost host(target);
    if (!o.Expect(host.Open(pid), "OpenDevice failed")) return;
    host.Ok("callback");
    scanner.Run("scan before");
    if (!o.Expect(host.WaitForMessages(1), "no scan before the unplug")) return;
    scanner.Run("unplug");
    bool gone = false;
    for (const auto deadline = Clock::now() + 5s; !gone && Clock::now() < deadline;) {
        gone = host.Call("status") == "0";
    }
    if (!o.Expect(gone, "the unplug was not noticed within 5 s")) return;
    // Plugged back once Wine has removed it: a node made meanwhile, under
    // the same name, may be refused as the one still being removed.
    if (!o.Expect(WaitUntilNotPresented(target, pid), "still presented 15 s after the unplug")) return;
    scanner.Run("plug");
    const auto plugged = Clock::now();
    if (!o.Expect(host.Until("status", 15s), "not taken up again within 15 s of the plug:\n" + List(target))) return;
    std::printf("  [%s] taken up again %lld ms after the plug\n", target.name.c_str(), MillisecondsSince(plugged));
    scanner.Run("scan after");
    if (!o.Expect(host.WaitForMessages(2), "no scan after the plug: " + Describe(host.messages()))) return;
    const std::vector<DeliveredMessage> expected{{"before", SCANWIRE_MESSAGE_COMPLETE},
                                                 {"after", SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(host.messages() == expected, "messages: " + Describe(host.messages()));
}

void ScannerPluggedInAfterTheHostStarted(const Target& target, Outcome& o) {
    const unsigned pid = target.productBase + 0x08;
    ExportsHost host(target);
    if (!o.Expect(host.Call("open f5ca " + IdsText(pid).substr(5)) == "0", "opened a scanner not yet there")) return;
    UhidScanner& scanner = Plug(pid);
    const auto plugged = Clock::now();
    if (!o.Expect(host.Open(pid), "OpenDevice failed within 15 s of the plug")) return;
    std::printf("  [%s] listed and opened %lld ms after the plug\n", target.name.c_str(), MillisecondsSince(plugged));
    host.Ok("callback");
    scanner.Run("scan late");
    o.Expect(host.WaitForMessages(1) && host.messages().front() == DeliveredMessage{"late", SCANWIRE_MESSAGE_COMPLETE},
             "messages: " + Describe(host.messages()));
}

// Numbered, with a status report beside the scanned data, and numbering none.
void PointOfSaleScanner(const Target& target, Outcome& o) {
    unsigned pid = target.productBase + 0x09;
    for (const bool numbered : {true, false}) {
        const std::string name = numbered ? "numbered: " : "unnumbered: ";
        VirtualScannerOptions options;
        options.protocol = scanwire::sim::ScannerProtocol::HidPos;
        options.symbology = "]E0";
        options.numberedReports = numbered;
        UhidScanner& scanner = Plug(pid++, options);
        ExportsHost host(target);
        if (!o.Expect(host.Open(pid - 1), name + "OpenDevice failed")) return;
        host.Ok("callback");
        const std::string code(300, '7');  // six scanned-data reports
        scanner.Run("scan " + code);
        if (numbered) scanner.Run("report 0305");  // the status report, ignored
        scanner.Run("scan short");
        if (!o.Expect(host.WaitForMessages(2), name + "messages: " + Describe(host.messages()))) return;
        host.Drain(200ms);
        const std::vector<DeliveredMessage> expected{{code, SCANWIRE_MESSAGE_COMPLETE},
                                                     {"short", SCANWIRE_MESSAGE_COMPLETE}};
        o.Expect(host.messages() == expected, name + "messages: " + Describe(host.messages()));
        o.Expect(host.Call("write 78") == "0" && scanner.events().Lines("out ").empty(),
                 name + "WriteUsb wrote to a point-of-sale scanner");
        o.Expect(host.Ok("status"), name + "ConnectStaus false while the scanner is attached");
    }
}

struct Case {
    const char* name;
    void (*run)(const Target&, Outcome&);
};

constexpr Case Cases[] = {
    {"scanwire list and sn", ListAndSerialByTheCommand},
    {"scans of one and of several reports", ScansOfOneAndSeveralReports},
    {"receive time-out cuts a message", ReceiveTimeOutCuts},
    {"a command of several reports", CommandOfSeveralReports},
    {"serial number and ConnectStaus", SerialNumberAndConnectStaus},
    {"unplug noticed, the cut message incomplete", UnplugNoticedWithTheCutMessageIncomplete},
    {"replug taken up without a reopen", ReplugTakenUpWithoutAReopen},
    {"a scanner plugged in after the host started", ScannerPluggedInAfterTheHostStarted},
    {"a point-of-sale scanner with and without report IDs", PointOfSaleScanner},
};

int RunCases(const Config& config, Clock::time_point machineStart) {
    int passed = 0, failed = 0;
    if (config.targets.empty()) {
        std::printf("vm-test: no build to run\n");
        ++failed;
    } else if (const auto error = StartUdevd(config.udevd); !error.empty()) {
        std::printf("vm-test: %s\n", error.c_str());
        ++failed;
    } else if (const auto wine = StartWine(config, config.targets.front()); !wine.empty()) {
        std::printf("vm-test: %s\n", wine.c_str());
        ++failed;
    } else {
        std::printf("vm-test: Wine up %lld ms after /init started\n", MillisecondsSince(machineStart));
        for (const Target& target : config.targets) {
            const auto targetStart = Clock::now();
            for (const Case& c : Cases) {
                Outcome outcome;
                const auto start = Clock::now();
                try {
                    c.run(target, outcome);
                } catch (const std::exception& e) {
                    outcome.Expect(false, std::string("exception: ") + e.what());
                }
                if (outcome.failure.empty()) {
                    ++passed;
                    std::printf("case [%s] %s: pass (%lld ms)\n", target.name.c_str(), c.name,
                                MillisecondsSince(start));
                } else {
                    ++failed;
                    std::printf("case [%s] %s: FAIL: %s\n", target.name.c_str(), c.name, outcome.failure.c_str());
                }
                std::fflush(stdout);
            }
            std::printf("vm-test: %s cases took %lld ms\n", target.name.c_str(), MillisecondsSince(targetStart));
        }
    }
    char summary[64];
    std::snprintf(summary, sizeof summary, "vm-test summary: %d passed, %d failed", passed, failed);
    std::printf("%s\n", summary);
    std::fflush(stdout);
    if (std::FILE* file = std::fopen((config.out + "/summary").c_str(), "w")) {
        std::fprintf(file, "%s\n", summary);
        std::fclose(file);
    }
    return failed;
}

}  // namespace

int main() {
    const auto machineStart = Clock::now();
    // It starts udevd and hides the system's udev rules: only ever inside its machine.
    if (!scanwire::vm::IsFirstProcess()) {
        std::fprintf(stderr, "vm_windows_test runs only as /init of its machine: see run_windows_vm_test.sh\n");
        return 1;
    }
    const Config config = ReadConfig("/config");
    const std::string error = scanwire::vm::PrepareSharedRootMachine(config.modules, config.out);
    if (!error.empty()) {
        std::printf("vm-test: the machine did not come up: %s\n", error.c_str());
        std::fflush(stdout);
        scanwire::vm::LeaveMachine(false);
    }
    std::printf("vm-test: the host's root ready %lld ms after /init started\n", MillisecondsSince(machineStart));
    scanwire::vm::LeaveMachine(RunCases(config, machineStart) == 0);
}
