#include "wire/scanner_descriptor.h"

#include <span>

#include "wire/command_report.h"
#include "wire/scan_data_report.h"

namespace scanwire::wire {

namespace {

// Short items: the tag byte carries the data size, so a count above 255
// needs the two-byte form.
void PutItem(std::vector<std::uint8_t>& out, std::uint8_t tag, unsigned value) {
    if (value <= 0xFF) {
        out.insert(out.end(), {static_cast<std::uint8_t>(tag | 1), static_cast<std::uint8_t>(value)});
    } else {
        out.insert(out.end(), {static_cast<std::uint8_t>(tag | 2), static_cast<std::uint8_t>(value),
                               static_cast<std::uint8_t>(value >> 8)});
    }
}

}  // namespace

std::vector<std::uint8_t> BuildScannerDescriptor(unsigned inputLength, unsigned outputLength, bool numbered) {
    static constexpr std::uint8_t Head[] = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255): two bytes, one would read as -1
        0x75, 0x08,        //   Report Size (8)
    };
    static constexpr std::uint8_t InputItems[] = {
        0x09, 0x02,  //   Usage (2)
        0x81, 0x02,  //   Input (Data, Var, Abs)
    };
    static constexpr std::uint8_t OutputItems[] = {
        0x09, 0x03,  //   Usage (3)
        0x91, 0x02,  //   Output (Data, Var, Abs)
        0xC0,        // End Collection
    };
    std::vector<std::uint8_t> d;
    d.reserve(64);  // GCC 12 misreads inserts after a vector built from Head as writing past Head
    const auto append = [&d](std::span<const std::uint8_t> items) { d.insert(d.end(), items.begin(), items.end()); };
    append(Head);
    const std::uint8_t inputId[] = {0x85, ScanDataReportId};
    const std::uint8_t outputId[] = {0x85, CommandReportId};
    if (numbered) append(inputId);
    PutItem(d, 0x94, inputLength - 1);  // Report Count
    append(InputItems);
    if (numbered) append(outputId);
    PutItem(d, 0x94, outputLength - 1);  // Report Count
    append(OutputItems);
    return d;
}

}  // namespace scanwire::wire
