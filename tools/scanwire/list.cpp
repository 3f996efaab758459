// scanwire list: every HID interface the library would look at, in its order.
#include <cstdio>
#include <string>

#include "common.h"
#include "hid_access.h"
#include "platform/platform.h"
#include "wire/scan_data_report.h"

namespace scanwire::tool {

namespace {

constexpr Usage ListUsage{
    "list [VID:PID]",
    "Lists every HID interface (or those with these IDs, in hex) in the order the\n"
    "library searches them: vendor and\n"
    "product ID, kind (" TOOL_HID_KIND
    " or virtual), input and output report lengths, the protocol\n"
    "the library reads it with (scanwire: this kit's own scanners; hid-pos: a\n"
    "standard point-of-sale scanner, usage page 0x8C; keyboard: a keyboard, read as\n"
    "a scanner in keyboard mode when it has the IDs asked for; none: no scanner at\n"
    "all, such as a mouse), whether this user may open it (the reason when\n"
    "not), and its path. To read the lengths\n"
    "it opens each interface briefly; a virtual scanner that a host has open shows\n"
    "as busy, and a host that opens a virtual scanner at that moment is refused.\n",
};

struct Row {
    std::string ids = "????:????";
    bool isVirtual = false;
    std::string path;
    std::string lengths = "-";
    std::string protocol = "-";
    std::string reason;  // why this user may not open it; empty when it may
    std::string note;    // what it is when it is no scanner
};

// What the library reads the interface as. One that is no point-of-sale
// scanner and has no 64-byte input reports can never send this kit's scan
// data: it is something else (Windows and Wine list every mouse and keyboard).
std::string ProtocolOf(platform::Device& device, const platform::ReportLengths& lengths) {
    if (device.ReadPosScanLayout()) return "hid-pos";
    if (lengths.input != wire::ScanDataReportLength && device.ReadKeyboardLayout()) return "keyboard";
    return lengths.input == wire::ScanDataReportLength ? "scanwire" : "none";
}

constexpr const char* NoScannerNote =
    "not a scanner: no 64-byte input reports, no point-of-sale scanner's and no keyboard's (a mouse or the like)";

Row Describe(const platform::InterfaceList& interfaces, int index, const std::string& pathText,
             platform::InterfaceKind kind) {
    Row row;
    if (const auto ids = wire::IdsInPath(pathText)) row.ids = FormatIds(*ids);
    row.isVirtual = kind == platform::InterfaceKind::VirtualScanner;
    row.path = row.isVirtual ? pathText : HidShownPath(pathText);

    const auto device = interfaces.Open(index);
    if (!device) {
        row.reason = row.isVirtual ? "busy (a host has it open) or its simulator is gone or another user's"
                                   : HidRefusal(row.path);
        return row;
    }
    const auto lengths = device->ReadReportLengths();
    if (!lengths) {
        row.reason = "its report descriptor cannot be read";
        return row;
    }
    row.lengths = std::to_string(lengths->input) + "/" + std::to_string(lengths->output);
    row.protocol = ProtocolOf(*device, *lengths);
    if (row.protocol == "none") row.note = NoScannerNote;
    if (lengths->input > platform::MaxReportBytes || lengths->output > platform::MaxReportBytes) {
        row.reason = "reports longer than 64 bytes, which the library refuses";
    }
    return row;
}

}  // namespace

int RunList(int argc, char** argv) {
    const auto parsed = ParseOptions(argc, argv, ListUsage, {}, [](int, const char*) { return false; });
    if (parsed.exitWith) return *parsed.exitWith;
    if (parsed.positional.size() > 1) return BadUsageExit(ListUsage, "list takes at most one VID:PID");
    std::optional<Ids> only;
    if (!parsed.positional.empty()) {
        only = ParseIds(parsed.positional[0]);
        if (!only) return BadUsageExit(ListUsage, "not VID:PID in hex: " + parsed.positional[0]);
    }

    const auto interfaces = platform::InterfaceList::Take();
    if (!interfaces) {
        std::fprintf(stderr, "scanwire: the HID interfaces could not be listed\n");
        return Failed;
    }
    std::printf("%-9s  %-7s  %-7s  %-8s  %s\n", "VID:PID", "KIND", "IN/OUT", "PROTOCOL", "OPEN  PATH");
    int count = 0;
    for (int index = 0;; ++index) {
        const auto pathText = interfaces->PathAt(index);
        const auto kind = interfaces->KindAt(index);
        if (!pathText || !kind) break;
        if (only) {
            // Others are not even opened: that would take a virtual scanner from its host.
            const auto ids = wire::IdsInPath(*pathText);
            if (!ids || ids->vid != only->vid || ids->pid != only->pid) continue;
        }
        const Row row = Describe(*interfaces, index, *pathText, *kind);
        const bool mayOpen = row.reason.empty();
        std::printf("%-9s  %-7s  %-7s  %-8s  %-4s  %s\n", row.ids.c_str(), row.isVirtual ? "virtual" : TOOL_HID_KIND,
                    row.lengths.c_str(), row.protocol.c_str(), mayOpen ? "yes" : "no", row.path.c_str());
        if (!mayOpen) std::printf("%11s%s\n", "", row.reason.c_str());
        if (!row.note.empty()) std::printf("%11s%s\n", "", row.note.c_str());
        ++count;
    }
    if (count == 0) {
        std::printf(only ? "no HID interface with these IDs is present\n"
                         : "no HID interface is present (" TOOL_NO_HID ", no virtual scanner)\n");
    }
    return Done;
}

}  // namespace scanwire::tool
