// The HID report descriptor a scanner presents: it announces the lengths of
// its scan-data input report and its command output report.
#pragma once

#include <cstdint>
#include <vector>

namespace scanwire::wire {

// Declared report lengths a descriptor can carry, report ID included.
inline constexpr unsigned MinDeclaredReportLength = 2;
inline constexpr unsigned MaxDeclaredReportLength = 1024;

// Vendor-defined application collection with one input report (ID 2) and
// one output report (ID 0xFD) of the given lengths, report ID included.
// Both lengths lie in MinDeclaredReportLength..MaxDeclaredReportLength.
// Unnumbered: the same reports without IDs, one byte shorter on the wire,
// as a host counts the ID byte it adds.
std::vector<std::uint8_t> BuildScannerDescriptor(unsigned inputLength, unsigned outputLength,
                                                 bool numbered = true);

}  // namespace scanwire::wire
