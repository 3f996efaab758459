// A message as the scanner's input reports: cut as the scan-data layout
// says, without the report ID byte on a scanner that numbers no reports; or
// as a point-of-sale scanner's scanned-data reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scanner_options.h"

namespace scanwire::sim {

// A keyboard's: its keystrokes, press and release, with no pause. Empty
// when the input reports are too short to carry scan data, or a keyboard
// cannot type a character of the message.
std::vector<std::vector<std::uint8_t>> InputReports(std::span<const std::uint8_t> message,
                                                    const ScannerSettings& settings);

}  // namespace scanwire::sim
