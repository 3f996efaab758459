// The scanner API against the kernel's hidraw driver, through its public
// header alone: uhid scanners of this process, listed with the strings the
// kernel gives them and opened by their path, and one unplugged in the
// middle of a scan and plugged back. A program of its own, started by
// vm_test in the machine: it links the scanner API's code, which the seven
// exports' core beside it in vm_test would clash with. Prints one line per
// case and a summary line.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "hex.h"
#include "report_hex.h"
#include "scanwire/scanwire_scanners.h"
#include "uhid_scanner.h"
#include "virtual_scanner.h"
#include "vm_cases.h"

namespace {

using namespace std::chrono_literals;
using scanwire::sim::VirtualScannerOptions;
using Clock = std::chrono::steady_clock;

constexpr unsigned VendorId = 0xF5CA;

using scanwire::vm::Outcome;

std::string Status(sws_status status) { return std::string(sws_status_text(status)) + ": " + sws_last_failure(); }

// One event as the handler saw it.
struct Seen {
    sws_event_kind kind;
    std::string data;
    int complete;
    std::string symbology;
};

// A scanner's events, for the case's thread to wait on.
class Events {
public:
    static void SWS_CALL Handler(void* context, const sws_event* event) {
        auto& self = *static_cast<Events*>(context);
        const std::string data = event->data ? std::string(reinterpret_cast<const char*>(event->data),
                                                           static_cast<std::size_t>(event->length))
                                             : std::string();
        {
            std::lock_guard lock(self.mutex_);
            self.seen_.push_back({event->kind, data, event->complete, event->symbology});
        }
        self.changed_.notify_all();
    }

    // The events so far once there are `count`, or those that came within `limit`.
    std::vector<Seen> WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

std::string Describe(const std::vector<Seen>& seen) {
    static const char* const Kinds[] = {"scan", "gone", "back"};
    std::string text;
    for (const auto& event : seen) {
        text += "[" + std::string(Kinds[event.kind]);
        if (event.kind == SWS_EVENT_SCAN)
            text += " '" + event.data + "' " + (event.complete ? "complete" : "cut") + " " + event.symbology;
        text += "] ";
    }
    return text;
}

// A uhid scanner of this process, with this program's vendor ID.
struct UhidScanner : scanwire::vm::UhidScanner {
    explicit UhidScanner(unsigned productId, VirtualScannerOptions options = {})
        : scanwire::vm::UhidScanner(VendorId, productId, std::move(options)) {}
};

// The list's entry for these IDs once the kernel has made the node (uhid
// adds the device on a worker of its own); with `texts` copied out.
struct Listed {
    std::string path, manufacturer, product, serial;
    sws_protocol protocol = SWS_PROTOCOL_UNKNOWN;
    int mayOpen = -1;
    int isVirtual = -1;
};

std::optional<Listed> WaitListed(unsigned productId, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    do {
        sws_device_list* list = nullptr;
        if (sws_list(&list) != SWS_OK) return std::nullopt;
        std::optional<Listed> found;
        for (std::size_t i = 0; i < sws_list_count(list); ++i) {
            const sws_device_info& info = *sws_list_at(list, i);
            if (info.vid != VendorId || info.pid != productId) continue;
            found = Listed{info.path,     info.manufacturer, info.product,   info.serial,
                           info.protocol, info.may_open,     info.is_virtual};
        }
        sws_list_free(list);
        if (found) return found;
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

scanwire::wire::SerialNumber SerialOf(const std::string& text) {
    scanwire::wire::SerialNumber serial{};
    std::copy(text.begin(), text.end(), serial.begin());
    return serial;
}

std::string HexOf(const std::string& text) {
    return scanwire::sim::ToHex(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// --- the cases ---

// Two of this kit's scanners and a point-of-sale one: each listed with the
// name and serial string the kernel gives a uhid device (no manufacturer:
// it is no USB device), its protocol and a path that opens it and no other.
void ListShowsTheKernelsStrings(Outcome& o) {
    struct Row {
        unsigned productId;
        std::string serial;
        scanwire::sim::ScannerProtocol protocol;
        sws_protocol listedAs;
    };
    const Row rows[] = {
        {0x7101, "VM-API-SERIAL-01", scanwire::sim::ScannerProtocol::Scanwire, SWS_PROTOCOL_KIT},
        {0x7102, "VM-API-SERIAL-02", scanwire::sim::ScannerProtocol::Scanwire, SWS_PROTOCOL_KIT},
        {0x7103, "VM-API-SERIAL-03", scanwire::sim::ScannerProtocol::HidPos, SWS_PROTOCOL_HID_POS},
    };
    std::vector<std::unique_ptr<UhidScanner>> scanners;
    for (const Row& row : rows) {
        VirtualScannerOptions options;
        options.serial = SerialOf(row.serial);
        options.protocol = row.protocol;
        if (row.protocol == scanwire::sim::ScannerProtocol::HidPos) options.symbology = "]E0";
        scanners.push_back(std::make_unique<UhidScanner>(row.productId, options));
    }
    std::vector<std::string> paths;
    for (const Row& row : rows) {
        const auto listed = WaitListed(row.productId);
        const std::string name = row.serial + ": ";
        if (!o.Expect(listed.has_value(), name + "not listed")) return;
        o.Expect(listed->path.starts_with("/dev/hidraw"), name + "path " + listed->path);
        o.Expect(listed->product == "Scanwire virtual scanner", name + "product '" + listed->product + "'");
        // The simulator gives the kernel its serial number in hex.
        o.Expect(listed->serial == HexOf(row.serial), name + "serial string '" + listed->serial + "'");
        o.Expect(listed->manufacturer.empty(), name + "manufacturer '" + listed->manufacturer + "'");
        o.Expect(listed->protocol == row.listedAs, name + "protocol " + std::to_string(listed->protocol));
        o.Expect(listed->mayOpen == 1 && listed->isVirtual == 0, name + "may_open/is_virtual");
        paths.push_back(listed->path);
    }
    // The second kit scanner's path opens it, not the first of its IDs.
    Events events;
    sws_scanner handle = 0;
    const sws_status opened = sws_open_path(paths[1].c_str(), Events::Handler, &events, &handle);
    if (!o.Expect(opened == SWS_OK, "open_path: " + Status(opened))) return;
    scanners[0]->Run("scan from the first");
    scanners[1]->Run("scan from the second");
    const auto seen = events.WaitFor(1);
    std::this_thread::sleep_for(100ms);
    o.Expect(events.WaitFor(2, 0ms).size() == 1 && seen.size() == 1 && seen[0].data == "from the second",
             "events: " + Describe(events.WaitFor(2, 0ms)));
    char serial[SWS_SERIAL_NUMBER_LENGTH];
    o.Expect(sws_serial_number(handle, serial) == SWS_OK && std::string(serial, sizeof serial) == rows[1].serial,
             "serial number of the second");
    o.Expect(sws_close(handle) == SWS_OK, "close");
}

// A scan the unplug cuts comes first, then its going, then its return,
// then the scans after it; the calls that need it say "gone" meanwhile.
void GoneAndBackAroundACutScan(Outcome& o) {
    UhidScanner scanner(0x7110);
    if (!o.Expect(WaitListed(0x7110).has_value(), "not listed")) return;
    Events events;
    sws_scanner handle = 0;
    const sws_status opened = sws_open_ids(static_cast<int>(VendorId), 0x7110, Events::Handler, &events, &handle);
    if (!o.Expect(opened == SWS_OK, "open_ids: " + Status(opened))) return;
    // Only the unplug may cut the message.
    o.Expect(sws_set_receive_timeout(handle, SWS_MAX_RECEIVE_TIMEOUT_MS) == SWS_OK, "receive time-out");
    scanner.Run("scan before");
    if (!o.Expect(events.WaitFor(1).size() == 1, "no first scan")) return;
    scanner.Run("report " + scanwire::testing::ScanReport("first half", 1));
    scanner.Run("unplug");
    auto seen = events.WaitFor(3);
    if (!o.Expect(seen.size() == 3, "events: " + Describe(seen))) return;
    o.Expect(seen[1].kind == SWS_EVENT_SCAN && seen[1].data == "first half" && seen[1].complete == 0 &&
                 seen[2].kind == SWS_EVENT_GONE,
             "events: " + Describe(seen));
    const sws_status write = sws_write(handle, "hi", 2);
    o.Expect(write == SWS_ERROR_GONE, "write while gone: " + Status(write));
    const sws_status connected = sws_connected(handle);
    o.Expect(connected == SWS_ERROR_GONE, "connected while gone: " + Status(connected));

    scanner.Run("plug");
    seen = events.WaitFor(4, 10s);
    if (!o.Expect(seen.size() == 4 && seen[3].kind == SWS_EVENT_BACK, "events: " + Describe(seen))) return;
    scanner.Run("scan after");
    seen = events.WaitFor(5);
    o.Expect(seen.size() == 5 && seen[4].kind == SWS_EVENT_SCAN && seen[4].data == "after" && seen[4].complete == 1,
             "events: " + Describe(seen));
    o.Expect(sws_connected(handle) == SWS_OK, "not connected after the return");
    o.Expect(sws_close(handle) == SWS_OK, "close");
}

// A node this user may not open: the list says so, and the open says why
// with the udev hint.
void NodeThisUserMayNotOpen(Outcome& o) {
    UhidScanner scanner(0x7120);
    const auto listed = WaitListed(0x7120);
    if (!o.Expect(listed.has_value(), "not listed")) return;
    const std::string node = listed->path.substr(0, listed->path.find('#'));
    if (!o.Expect(::chmod(node.c_str(), 0600) == 0, "chmod " + node)) return;
    // Real and effective both (access() asks for the real one); root stays
    // the saved ID, to come back to.
    constexpr uid_t Nobody = 65534;
    if (!o.Expect(::setresuid(Nobody, Nobody, 0) == 0, "cannot act as nobody")) return;
    const auto refused = WaitListed(0x7120);
    Events events;
    sws_scanner handle = 0;
    const sws_status opened = sws_open_path(listed->path.c_str(), Events::Handler, &events, &handle);
    const std::string reason = sws_last_failure();
    const bool root = ::setresuid(0, 0, 0) == 0;
    o.Expect(root, "cannot act as root again");
    o.Expect(refused && refused->mayOpen == 0, "listed as openable by nobody");
    o.Expect(opened == SWS_ERROR_ACCESS, "open as nobody: " + std::string(sws_status_text(opened)) + ": " + reason);
    o.Expect(reason.find(node) != std::string::npos && reason.find("udev") != std::string::npos, "reason: " + reason);
    if (opened == SWS_OK) sws_close(handle);
}

using Case = scanwire::vm::CaseOf<>;

constexpr Case Cases[] = {
    {"scanner API: the list shows the kernel's names and serial strings", ListShowsTheKernelsStrings},
    {"scanner API: gone and back in order around a cut scan", GoneAndBackAroundACutScan},
    {"scanner API: a node this user may not open", NodeThisUserMayNotOpen},
};

}  // namespace

int main() { return scanwire::vm::RunCases(std::span<const Case>(Cases), "scanner-api") == 0 ? 0 : 1; }
