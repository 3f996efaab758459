// The library against the kernel's real hidraw driver: a uhid scanner in
// this process, the library's seven exports on the hidraw node the kernel
// makes for it. Booted as /init of a small virtual machine by
// run_vm_test.sh. Prints one line per case and a summary line.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guest.h"
#include "hex.h"
#include "platform/linux/hidraw/evdev_grab.h"
#include "platform/platform.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"
#include "message_collector.h"
#include "process_probe.h"
#include "uhid_scanner.h"
#include "sim_program.h"
#include "scanwire/scanwire.h"
#include "virtual_scanner.h"
#include "vm_cases.h"

namespace {

using namespace std::chrono_literals;
using scanwire::sim::ToHex;
using scanwire::sim::VirtualScannerOptions;
using scanwire::testing::Collected;
using scanwire::testing::CollectMessage;
using scanwire::testing::DeliveredMessage;
using scanwire::testing::EventLog;
using scanwire::testing::WaitForCollected;
using scanwire::vm::SimProgram;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr unsigned VendorId = 0xF5CA;
// Where run_vm_test.sh puts the statically linked simulator.
constexpr char SimProgramPath[] = "/bin/scanwire-sim";

using scanwire::vm::Outcome;

std::string IdsText(unsigned productId) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", VendorId, productId);
    return ids;
}

std::optional<int> FindInterface(const scanwire::platform::InterfaceList& list, const std::string& ids) {
    for (int i = 0; auto path = list.PathAt(i); ++i) {
        if (path->find(ids) != std::string::npos) return i;
    }
    return std::nullopt;
}

// The path text of a scanner's hidraw node once the kernel has made it
// (uhid adds the device on a worker of its own).
std::optional<std::string> WaitForNode(unsigned productId, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    do {
        const auto list = scanwire::platform::InterfaceList::Take();
        if (!list) return std::nullopt;
        if (const auto index = FindInterface(*list, IdsText(productId))) return list->PathAt(*index);
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// A uhid scanner for one case, with its event log. Each case gives its own
// product ID, so no case finds a node another one left behind.
class UhidTestScanner : public scanwire::vm::UhidScanner {
public:
    explicit UhidTestScanner(unsigned productId, VirtualScannerOptions options = {})
        : scanwire::vm::UhidScanner(VendorId, productId, std::move(options)), productId_(productId) {}

    bool Open() const { return OpenDevice(static_cast<int>(VendorId), static_cast<int>(productId_)); }

    std::optional<std::string> WaitForNode() const { return ::WaitForNode(productId_); }

    // The interface of this scanner in the platform's list, opened directly
    // to see what the backend hands the logic.
    std::unique_ptr<scanwire::platform::Device> OpenInterface() const {
        const auto list = scanwire::platform::InterfaceList::Take();
        if (!list) return nullptr;
        const auto index = FindInterface(*list, IdsText(productId_));
        return index ? list->Open(*index).device : nullptr;
    }

private:
    unsigned productId_;
};

// Every case starts with the library closed and nothing collected, and
// leaves it closed whatever happened.
struct FreshLibrary {
    FreshLibrary() { scanwire::testing::ClearCollected(); }
    ~FreshLibrary() { CloseDevice(); }
};

Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }
// Whether the open scanner answers again within the limit: taken up after
// its return.
bool TakenUpWithin(std::chrono::milliseconds limit) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        if (ConnectStaus()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::string Describe(const std::vector<DeliveredMessage>& messages) {
    std::string text;
    for (const auto& m : messages)
        text += "[" + std::to_string(m.bytes.size()) + " bytes, status " + std::to_string(m.status) + "] ";
    return text;
}

// --- the cases ---

void DiscoveryThroughSysfs(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x7001);
    const auto path = scanner.WaitForNode();
    if (!o.Expect(path.has_value(), "no hidraw node with vid_f5ca&pid_7001 listed")) return;
    o.Expect(path->starts_with("/dev/hidraw") && path->ends_with("#vid_f5ca&pid_7001"), "path text " + *path);
    const auto list = scanwire::platform::InterfaceList::Take();
    const auto index = list ? FindInterface(*list, IdsText(0x7001)) : std::nullopt;
    o.Expect(index && list->KindAt(*index) == scanwire::platform::InterfaceKind::Hid, "not listed as a HID interface");
    if (!o.Expect(scanner.Open(), "OpenDevice failed")) return;
    o.Expect(scanner.events().WaitFor("opened"), "the uhid side saw no open");
    CloseDevice();
    o.Expect(scanner.events().WaitFor("closed"), "the uhid side saw no close");
    o.Expect(!OpenDevice(VendorId, 0x7002), "OpenDevice found a product that is not there");
}

void ReportLengthsFromDescriptor(Outcome& o) {
    struct Row {
        unsigned input, output;
        bool opens;
        std::size_t commandBytes;     // written with WriteUsb when it opens
        std::size_t reportsExpected;  // of `output` bytes each
    };
    const Row rows[] = {
        {64, 64, true, 61, 2},  // 60 payload bytes per report
        {64, 16, true, 13, 2},  // 12 per report
        {65, 64, false, 0, 0},  // beyond the 64-byte limit
        {64, 65, false, 0, 0},
    };
    unsigned productId = 0x7010;
    for (const Row& row : rows) {
        FreshLibrary library;
        const std::string name = "in " + std::to_string(row.input) + "/out " + std::to_string(row.output) + ": ";
        VirtualScannerOptions options;
        options.inputLength = row.input;
        options.outputLength = row.output;
        UhidTestScanner scanner(productId++, options);
        if (!o.Expect(scanner.WaitForNode().has_value(), name + "no node")) return;
        if (!o.Expect(scanner.Open() == row.opens, name + (row.opens ? "refused" : "opened"))) return;
        if (!row.opens) continue;
        Bytes command(row.commandBytes);
        for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>('a' + i % 26);
        if (!o.Expect(WriteUsb(command.data(), command.size()), name + "WriteUsb failed")) return;
        if (!o.Expect(scanner.events().WaitForLines("command ", 1), name + "no command joined")) return;
        const auto outs = scanner.events().Lines("out ");
        o.Expect(outs.size() == row.reportsExpected, name + std::to_string(outs.size()) + " output reports");
        for (const auto& out : outs) o.Expect(out.size() == 2 * row.output, name + "output report " + out);
        o.Expect(scanner.events().Lines("command ").front() == ToHex(command), name + "command joined wrong");
        if (row.input != 64) continue;

        // Only whole reports of the declared length are taken: one a byte
        // longer or shorter, well-formed as far as it goes, is not.
        SetCallback(CollectMessage);
        const Bytes valid = scanwire::wire::CutIntoScanDataReports(BytesOf("cut"), 64).front();
        Bytes longer = valid, shorter(valid.begin(), valid.end() - 1);
        longer.push_back(0);
        scanner.Run("report " + ToHex(longer));
        scanner.Run("report " + ToHex(shorter));
        scanner.Run("scan whole");
        WaitForCollected(1);
        std::this_thread::sleep_for(100ms);
        const std::vector<DeliveredMessage> expected{{"whole", SCANWIRE_MESSAGE_COMPLETE}};
        o.Expect(Collected() == expected, name + "messages: " + Describe(Collected()));
    }
}

void ScanOfSeveralReports(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x7020);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    std::string code;
    for (int i = 0; code.size() < 150; ++i) code += "code-" + std::to_string(i) + ";";  // three reports
    o.Expect(scanner.Run("scan " + code).empty(), "scan refused");
    o.Expect(scanner.Run("scan short").empty(), "scan refused");
    if (!o.Expect(WaitForCollected(2), "messages: " + Describe(Collected()))) return;
    const std::vector<DeliveredMessage> expected{{code, SCANWIRE_MESSAGE_COMPLETE},
                                                 {"short", SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(Collected() == expected, "messages: " + Describe(Collected()));
}

void ReceiveTimeOut(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x7030);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    o.Expect(SetReceiveTimeOut(100), "SetReceiveTimeOut(100) refused");
    // Two reports of one message; the last comes only after the time-out.
    const std::string message(60, 'x');
    const auto reports = scanwire::wire::CutIntoScanDataReports(BytesOf(message), 64);
    scanner.Run("report " + ToHex(reports[0]));
    if (!o.Expect(WaitForCollected(1), "the first part was not delivered")) return;
    scanner.Run("report " + ToHex(reports[1]));
    if (!o.Expect(WaitForCollected(2), "the late part was not delivered")) return;
    const std::vector<DeliveredMessage> expected{{message.substr(0, 56), SCANWIRE_MESSAGE_INCOMPLETE},
                                                 {message.substr(56), SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(Collected() == expected, "messages: " + Describe(Collected()));
}

void CommandAsOutputReports(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x7040);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    Bytes command(130);
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i * 7);
    if (!o.Expect(WriteUsb(command.data(), command.size()), "WriteUsb failed")) return;
    if (!o.Expect(scanner.events().WaitForLines("command ", 1), "no command joined")) return;
    const auto outs = scanner.events().Lines("out ");
    if (!o.Expect(outs.size() == 3, std::to_string(outs.size()) + " output reports")) return;
    // Report layout as the scanner receives it: ID, count, 0xFF, payload, fill, mark.
    o.Expect(outs[0].starts_with("FD3CFF") && outs[0].ends_with("01"), "first report " + outs[0]);
    o.Expect(outs[2].starts_with("FD0AFF") && outs[2].ends_with("00"), "last report " + outs[2]);
    o.Expect(scanner.events().Lines("command ").front() == ToHex(command), "command joined wrong");
}

void SerialNumberExchange(Outcome& o) {
    FreshLibrary library;
    VirtualScannerOptions options;
    const std::string serial = "VM-UHID-SERIAL-7";
    std::copy(serial.begin(), serial.end(), options.serial.begin());
    UhidTestScanner scanner(0x7050, options);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    char sn[16] = {};
    int length = 0;
    if (!o.Expect(GetDeviceSn(sn, &length), "GetDeviceSn failed")) return;
    o.Expect(length == 16 && std::string(sn, 16) == serial, "serial " + std::string(sn, 16));
    o.Expect(scanner.events().Count("sn-request") == 1, "the uhid side saw no request");
    o.Expect(ConnectStaus(), "ConnectStaus false with an answering scanner");
    scanner.Run("answer none");
    o.Expect(!ConnectStaus(), "ConnectStaus true without an answer");
    std::this_thread::sleep_for(100ms);
    o.Expect(Collected().empty(), "an answer reached the callback: " + Describe(Collected()));
}

void DeviceWithoutReportIds(Outcome& o) {
    FreshLibrary library;
    VirtualScannerOptions options;
    options.numberedReports = false;
    UhidTestScanner scanner(0x7060, options);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    // Written: the ID byte the logic puts first never reaches the device.
    if (!o.Expect(WriteUsb("abc", 3), "WriteUsb failed")) return;
    if (!o.Expect(scanner.events().WaitForLines("out ", 1), "no output report")) return;
    const std::string expectedOut = "03FF616263" + std::string(2 * 58, '0');
    o.Expect(scanner.events().Lines("out ").front() == expectedOut,
             "received " + scanner.events().Lines("out ").front());
    CloseDevice();
    scanner.events().WaitFor("closed");

    // Read: the backend hands the logic a report ID of 0 in front.
    auto device = scanner.OpenInterface();
    if (!o.Expect(device != nullptr, "the interface does not open")) return;
    const auto lengths = device->ReadReportLengths();
    o.Expect(lengths && lengths->input == 64 && lengths->output == 64, "lengths not 64/64 with the ID byte");
    if (!o.Expect(scanner.events().WaitFor("opened", 5s, 2), "the uhid side saw no second open")) return;
    Bytes sent(63);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i + 1);
    scanner.Run("report " + ToHex(sent));
    std::array<std::uint8_t, 64> report{};
    auto wake = scanwire::platform::Event::Create();
    if (!o.Expect(wake.has_value(), "no event")) return;
    auto read = device->BeginRead(report);
    if (read.progress == scanwire::platform::ReadProgress::Queued) read = device->WaitRead(*wake, 5000ms);
    Bytes expected(sent.size() + 1, 0);
    std::copy(sent.begin(), sent.end(), expected.begin() + 1);
    o.Expect(read.progress == scanwire::platform::ReadProgress::Completed && read.byteCount == 64 &&
                 Bytes(report.begin(), report.end()) == expected,
             "read " + std::to_string(read.byteCount) + " bytes: " + ToHex(report));
}

// Numbered, with a status report beside the scanned data; or numbering
// none, when hidraw hands over its reports without the ID byte.
void PointOfSaleScanner(Outcome& o) {
    unsigned productId = 0x7090;
    for (const bool numbered : {true, false}) {
        FreshLibrary library;
        const std::string name = numbered ? "numbered: " : "unnumbered: ";
        VirtualScannerOptions options;
        options.protocol = scanwire::sim::ScannerProtocol::HidPos;
        options.symbology = "]E0";
        options.numberedReports = numbered;
        UhidTestScanner scanner(productId++, options);
        if (!o.Expect(scanner.WaitForNode() && scanner.Open(), name + "OpenDevice failed")) return;
        SetCallback(CollectMessage);
        const std::string code(300, '7');  // six scanned-data reports
        scanner.Run("scan " + code);
        if (numbered) scanner.Run("report 0305");  // the status report, ignored
        scanner.Run("scan short");
        if (!o.Expect(WaitForCollected(2), name + "messages: " + Describe(Collected()))) return;
        std::this_thread::sleep_for(100ms);
        const std::vector<DeliveredMessage> expected{{code, SCANWIRE_MESSAGE_COMPLETE},
                                                     {"short", SCANWIRE_MESSAGE_COMPLETE}};
        o.Expect(Collected() == expected, name + "messages: " + Describe(Collected()));
        o.Expect(!WriteUsb("x", 1) && scanner.events().Lines("out ").empty(),
                 name + "WriteUsb wrote to a point-of-sale scanner");
        o.Expect(ConnectStaus(), name + "ConnectStaus false while the scanner is attached");
    }
}

// A second reader of a keyboard's event node, as a desktop is: how many key
// events reached it since the last look.
class EventNodeReader {
public:
    explicit EventNodeReader(const std::string& node) : fd_(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~EventNodeReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    EventNodeReader(const EventNodeReader&) = delete;
    EventNodeReader& operator=(const EventNodeReader&) = delete;
    bool Opened() const { return fd_ >= 0; }
    int KeysSince() {
        std::this_thread::sleep_for(200ms);  // what the scanner typed has come by now
        int keys = 0;
        input_event event{};
        while (::read(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_KEY) ++keys;
        }
        return keys;
    }

private:
    int fd_;
};

// The event node of the keyboard behind a hidraw path text, once there.
std::optional<std::string> WaitForEventNode(const std::string& pathText) {
    const std::string node = pathText.substr(0, pathText.find('#'));
    const std::string name = node.substr(node.rfind('/') + 1);
    for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        const auto nodes = scanwire::platform::linux_os::EvdevNodesOf(name);
        if (!nodes.empty() && ::access(nodes.front().c_str(), R_OK) == 0) return nodes.front();
    }
    return std::nullopt;
}

// A scanner in keyboard mode through uhid: hidraw for the library, an event
// node for the desktop. While the library has it open, a second reader of
// the event node gets no key (also after a replug); after CloseDevice it
// gets them again.
void KeyboardModeScannerHeld(Outcome& o) {
    FreshLibrary library;
    VirtualScannerOptions options;
    options.protocol = scanwire::sim::ScannerProtocol::Keyboard;
    UhidTestScanner scanner(0x70C0, options);
    const auto path = scanner.WaitForNode();
    const auto node = path ? WaitForEventNode(*path) : std::nullopt;
    if (!o.Expect(node.has_value(), "no event node beside the hidraw node")) return;
    auto desktop = std::make_unique<EventNodeReader>(*node);
    if (!o.Expect(desktop->Opened(), "cannot open " + *node)) return;
    scanner.Run("scan free");
    if (!o.Expect(desktop->KeysSince() > 0, "no key on the event node before the open")) return;

    if (!o.Expect(scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    scanner.Run("scan held");
    if (!o.Expect(WaitForCollected(1), "no code from the keyboard: " + Describe(Collected()))) return;
    o.Expect(Collected().front() == DeliveredMessage{"held", SCANWIRE_MESSAGE_COMPLETE},
             "messages: " + Describe(Collected()));
    const int leaked = desktop->KeysSince();
    if (!o.Expect(leaked == 0, std::to_string(leaked) + " key events reached the event node while held")) return;

    scanner.Run("unplug");
    std::this_thread::sleep_for(200ms);
    desktop.reset();
    scanner.Run("plug");
    const bool back = TakenUpWithin(5s);
    if (!o.Expect(back, "not taken up again within 5 s of the plug")) return;
    const auto again = scanner.WaitForNode();
    const auto newNode = again ? WaitForEventNode(*again) : std::nullopt;
    if (!o.Expect(newNode.has_value(), "no event node after the plug")) return;
    desktop = std::make_unique<EventNodeReader>(*newNode);
    scanner.Run("scan again");
    if (!o.Expect(WaitForCollected(2), "no code after the plug: " + Describe(Collected()))) return;
    const int leakedAfter = desktop->KeysSince();
    if (!o.Expect(leakedAfter == 0,
                  std::to_string(leakedAfter) + " key events reached the event node after the replug")) {
        return;
    }

    CloseDevice();
    scanner.Run("scan free");
    o.Expect(desktop->KeysSince() > 0, "no key on the event node after CloseDevice");
}

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU this process spends over `span` of wall time, in seconds.
double CpuOver(std::chrono::milliseconds span) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(span);
    return ProcessCpuSeconds() - before;
}

void DeviceDestroyedWhileReading(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x7070);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    const double idle = CpuOver(1000ms);
    scanner.Run("unplug");
    std::this_thread::sleep_for(200ms);
    // A reader that spins on its failing reads would take a whole core.
    const double gone = CpuOver(1000ms);
    o.Expect(gone < idle + 0.5, "after unplug " + std::to_string(gone) + " s CPU per s, idle " + std::to_string(idle));
    o.Expect(!WriteUsb("x", 1), "WriteUsb succeeded on a removed device");
    char sn[16];
    int length = 0;
    o.Expect(!GetDeviceSn(sn, &length), "GetDeviceSn succeeded on a removed device");
    const auto start = Clock::now();
    CloseDevice();
    const auto closing = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    o.Expect(closing < 2s, "CloseDevice took " + std::to_string(closing.count()) + " ms");

    // The backend itself: a read waiting on the node wakes when it goes.
    scanner.Run("plug");
    if (!o.Expect(scanner.WaitForNode().has_value(), "no node after plug")) return;
    auto device = scanner.OpenInterface();
    if (!o.Expect(device != nullptr, "the interface does not open after plug")) return;
    std::array<std::uint8_t, 64> report{};
    auto wake = scanwire::platform::Event::Create();
    if (!o.Expect(wake.has_value(), "no event")) return;
    o.Expect(device->BeginRead(report).progress == scanwire::platform::ReadProgress::Queued,
             "a read completed at once");
    std::thread unplug([&] {
        std::this_thread::sleep_for(200ms);
        scanner.Run("unplug");
    });
    const auto read = device->WaitRead(*wake, 5000ms);
    unplug.join();
    o.Expect(read.progress == scanwire::platform::ReadProgress::Gone, "the waiting read did not fail on removal");
    device.reset();
    scanner.Run("plug");
    o.Expect(scanner.WaitForNode().has_value() && scanner.Open(), "OpenDevice failed after plug");
}

// Through the kernel: the device is destroyed and made again, and the
// kernel's uevent tells of the new hidraw node; the library, kept open,
// takes it up by itself and delivers from it, asleep in between.
void ScannerPluggedBackWhileOpen(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x70A0);
    if (!o.Expect(scanner.WaitForNode() && scanner.Open(), "OpenDevice failed")) return;
    SetCallback(CollectMessage);
    scanner.Run("scan before");
    if (!o.Expect(WaitForCollected(1), "no scan before the unplug")) return;
    scanner.Run("unplug");
    std::this_thread::sleep_for(200ms);
    o.Expect(!ConnectStaus(), "ConnectStaus true while the scanner is gone");
    // Retrying the gone node every few milliseconds would take hundreds.
    const auto before = scanwire::testing::LibraryWakeUps();
    std::this_thread::sleep_for(2s);
    const auto after = scanwire::testing::LibraryWakeUps();
    if (o.Expect(before && after, "no count of context switches")) {
        o.Expect(*after - *before < scanwire::testing::LibraryWakeUpMargin,
                 std::to_string(*after - *before) + " wake-ups of the library's threads in 2 s while gone");
    }

    scanner.Run("plug");
    const bool back = TakenUpWithin(5s);
    if (!o.Expect(back, "not taken up again within 5 s of the plug")) return;
    scanner.Run("scan after");
    if (!o.Expect(WaitForCollected(2), "no scan after the plug: " + Describe(Collected()))) return;
    const std::vector<DeliveredMessage> expected{{"before", SCANWIRE_MESSAGE_COMPLETE},
                                                 {"after", SCANWIRE_MESSAGE_COMPLETE}};
    o.Expect(Collected() == expected, "messages: " + Describe(Collected()));
}

// The whole process (every thread: glibc passes it on) acts as a user
// other than root, whose saved uid lets it be root again; root again when
// it goes, whatever happened.
class ActingAsNobody {
public:
    static constexpr uid_t Nobody = 65534;
    ActingAsNobody() : acting_(::seteuid(Nobody) == 0) {}
    ~ActingAsNobody() { Root(); }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;
    bool Acting() const { return acting_; }
    // Root for `step` only, as udev is.
    template <class Step>
    bool AsRoot(Step step) {
        Root();
        const bool done = step();
        acting_ = ::seteuid(Nobody) == 0;
        return done && acting_;
    }

private:
    void Root() {
        if (acting_) acting_ = ::seteuid(0) != 0;
    }
    bool acting_;
};

// The node's device path, without the IDs the path text carries after it.
std::string NodeOf(const std::string& pathText) { return pathText.substr(0, pathText.find('#')); }

// The kernel makes a new node root's alone, and udev opens it to the user
// a moment later: the library, refused at first, tries again and takes the
// scanner up once it may.
void NodeOpenedToTheUserLater(Outcome& o) {
    FreshLibrary library;
    UhidTestScanner scanner(0x70B0);
    const auto first = scanner.WaitForNode();
    if (!o.Expect(first && ::chmod(NodeOf(*first).c_str(), 0666) == 0, "no node to open to everyone")) return;
    ActingAsNobody nobody;
    if (!o.Expect(nobody.Acting(), "cannot act as nobody")) return;
    if (!o.Expect(scanner.Open(), "OpenDevice failed as nobody")) return;
    SetCallback(CollectMessage);
    scanner.Run("unplug");
    std::this_thread::sleep_for(200ms);
    scanner.Run("plug");
    const auto second = scanner.WaitForNode();
    if (!o.Expect(second.has_value(), "no node after plug")) return;
    std::this_thread::sleep_for(300ms);  // refused meanwhile: the node is root's
    o.Expect(!ConnectStaus(), "taken up while the node was root's alone");
    if (!o.Expect(nobody.AsRoot([&] { return ::chmod(NodeOf(*second).c_str(), 0666) == 0; }), "chmod failed")) return;
    const bool back = TakenUpWithin(5s);
    if (!o.Expect(back, "not taken up once the node was opened to the user")) return;
    scanner.Run("scan after");
    o.Expect(WaitForCollected(1) && Collected().front() == DeliveredMessage{"after", SCANWIRE_MESSAGE_COMPLETE},
             "messages: " + Describe(Collected()));
}

void SimProgramThroughUhid(Outcome& o) {
    FreshLibrary library;
    SimProgram sim({SimProgramPath, "--uhid", "--pid", "7080"});
    if (!o.Expect(sim.Started(), std::string("cannot start ") + SimProgramPath)) return;
    const std::string ready = sim.NextLine();
    if (!o.Expect(ready == "ready /dev/uhid", "first line '" + ready + "'")) return;
    if (!o.Expect(WaitForNode(0x7080) && OpenDevice(VendorId, 0x7080), "OpenDevice failed")) return;
    o.Expect(sim.NextLine() == "opened", "no 'opened' line");
    SetCallback(CollectMessage);
    sim.Send("scan hello");
    o.Expect(WaitForCollected(1) && Collected().front() == DeliveredMessage{"hello", SCANWIRE_MESSAGE_COMPLETE},
             "messages: " + Describe(Collected()));
    o.Expect(WriteUsb("hi", 2), "WriteUsb failed");
    o.Expect(sim.NextLine().starts_with("out FD02FF6869"), "no 'out' line for the command");
    o.Expect(sim.NextLine() == "command 6869", "no 'command' line");
    sim.Send("writes stall");  // refused on stderr; the program goes on
    sim.Send("quit");
    o.Expect(sim.Finish() == 0, "exit status not 0");
    // The kernel removes the device with the program: the host's writes fail.
    o.Expect(!WriteUsb("x", 1), "WriteUsb succeeded after the program ended");
}

// The scanner API's cases, run as the program of their own that
// run_vm_test.sh puts in /bin; each of its lines is printed as it comes.
void ScannerApiCases(Outcome& o) {
    SimProgram cases({"/bin/scanner-api-cases"});
    if (!o.Expect(cases.Started(), "cannot start /bin/scanner-api-cases")) return;
    std::string summary;
    for (;;) {
        const std::string line = cases.NextLine(60s);
        if (line.empty()) break;
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
        o.Expect(line.find(": FAIL: ") == std::string::npos, line);
        if (line.starts_with("scanner-api summary: ")) summary = line;
    }
    o.Expect(summary.ends_with(" 0 failed") && !summary.starts_with("scanner-api summary: 0 passed"),
             "summary '" + summary + "'");
    o.Expect(cases.Finish(5s) == 0, "exit status not 0");
}

using Case = scanwire::vm::CaseOf<>;

constexpr Case Cases[] = {
    {"discovery through /sys/class/hidraw and HID_ID", DiscoveryThroughSysfs},
    {"report lengths from the real descriptor", ReportLengthsFromDescriptor},
    {"a scan of several reports joined", ScanOfSeveralReports},
    {"receive time-out", ReceiveTimeOut},
    {"command written as command reports", CommandAsOutputReports},
    {"serial-number exchange", SerialNumberExchange},
    {"device without report IDs", DeviceWithoutReportIds},
    {"device destroyed while the reader waits", DeviceDestroyedWhileReading},
    {"a scanner plugged back while the library keeps it open", ScannerPluggedBackWhileOpen},
    {"a node opened to the user only after it appeared", NodeOpenedToTheUserLater},
    {"scanwire-sim --uhid as a program", SimProgramThroughUhid},
    {"a point-of-sale scanner's scanned-data reports", PointOfSaleScanner},
    {"a keyboard-mode scanner's event node held while open", KeyboardModeScannerHeld},
    {"the scanner API's cases, a program of their own", ScannerApiCases},
};

int RunCases() { return scanwire::vm::RunCases(std::span<const Case>(Cases), "vm-test"); }

}  // namespace

int main() {
    if (!scanwire::vm::IsFirstProcess()) return RunCases() == 0 ? 0 : 1;
    const std::string error = scanwire::vm::PrepareMachine("/modules");
    if (!error.empty()) {
        std::printf("vm-test: the machine did not come up: %s\n", error.c_str());
        std::fflush(stdout);
        scanwire::vm::LeaveMachine(false);
    }
    scanwire::vm::LeaveMachine(RunCases() == 0);
}
