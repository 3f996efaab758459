// A message as the scanner's input reports: cut as the scan-data layout
// says, without the report ID byte on a scanner that numbers no reports; or
// as a point-of-sale scanner's scanned-data reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scanner_options.h"

namespace scanwire::sim {

// Empty when the input reports are too short to carry scan data.
std::vector<std::vector<std::uint8_t>> InputReports(std::span<const std::uint8_t> message,
                                                    const ScannerSettings& settings);

}  // namespace scanwire::sim
