// scanwire list: every attached scanner the library reads, from the scanner
// API's list, in its order.
#include <cstdio>
#include <memory>
#include <string>

#include "common.h"

namespace scanwire::tool {

namespace {

// The kind column's word for a scanner of the system's HID stack.
#ifdef _WIN32
#define TOOL_HID_KIND "hid"
#define TOOL_NO_ACCESS_HINT "the system keeps it for itself: a keyboard or mouse?"
#else
#define TOOL_HID_KIND "hidraw"
#define TOOL_NO_ACCESS_HINT "a udev rule grants access: 70-scanwire.rules with its IDs in /etc/udev/rules.d/"
#endif

constexpr Usage ListUsage{
    "list [VID:PID]",
    "Lists every attached scanner the library reads (or those with these IDs, in\n"
    "hex), in the order the library searches them: vendor and product ID, kind\n"
    "(" TOOL_HID_KIND
    " or virtual), the protocol the library reads it with (scanwire: this\n"
    "kit's own scanners; hid-pos: a standard point-of-sale scanner, usage page\n"
    "0x8C; keyboard: a keyboard, read as a scanner in keyboard mode; unknown: a\n"
    "virtual scanner that did not answer, as one a host has open), whether this\n"
    "user may open it, and its path, which `scanwire watch` takes. A second line\n"
    "gives the manufacturer's and product's names and the serial string where\n"
    "the system tells them, and a third why this user may not open it.\n"
    "Interfaces that are no scanner (a mouse) are left out. To ask a virtual\n"
    "scanner what it is the list opens it briefly: a host that opens one at that\n"
    "moment is refused.\n",
};

const char* ProtocolName(sws_protocol protocol) {
    switch (protocol) {
    case SWS_PROTOCOL_KIT:
        return "scanwire";
    case SWS_PROTOCOL_HID_POS:
        return "hid-pos";
    case SWS_PROTOCOL_KEYBOARD:
        return "keyboard";
    default:
        return "unknown";
    }
}

// "Manufacturer Product, serial S", of what the system tells; empty when it
// tells nothing.
std::string NamesOf(const sws_device_info& info) {
    std::string names = info.manufacturer;
    if (*info.product != '\0') names += (names.empty() ? "" : " ") + std::string(info.product);
    if (*info.serial != '\0') names += (names.empty() ? "serial " : ", serial ") + std::string(info.serial);
    return names;
}

struct FreeList {
    void operator()(sws_device_list* list) const { sws_list_free(list); }
};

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

    sws_device_list* taken = nullptr;
    const sws_status status = sws_list(&taken);
    const std::unique_ptr<sws_device_list, FreeList> list(taken);
    if (status != SWS_OK) {
        PrintFailure("list", status);
        return Failed;
    }
    std::printf("%-9s  %-7s  %-8s  %s\n", "VID:PID", "KIND", "PROTOCOL", "OPEN  PATH");
    int count = 0;
    for (std::size_t index = 0; index < sws_list_count(list.get()); ++index) {
        const sws_device_info& info = *sws_list_at(list.get(), index);
        if (only && (info.vid != only->vid || info.pid != only->pid)) continue;
        std::printf("%-9s  %-7s  %-8s  %-4s  %s\n", FormatIds({info.vid, info.pid}).c_str(),
                    info.is_virtual ? "virtual" : TOOL_HID_KIND, ProtocolName(info.protocol),
                    info.may_open ? "yes" : "no", info.path);
        if (const std::string names = NamesOf(info); !names.empty()) std::printf("%11s%s\n", "", names.c_str());
        if (!info.may_open) std::printf("%11sno access (%s)\n", "", TOOL_NO_ACCESS_HINT);
        ++count;
    }
    if (count == 0) {
        std::printf(only ? "no scanner with these IDs is attached\n" : "no scanner is attached\n");
    }
    return Done;
}

}  // namespace scanwire::tool
