// Hand-made input reports for the simulator's `report` command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanwire::testing {

// A 64-byte scan-data report carrying `fragment`, as hex.
// `declaredLength` overrides byte 1 (the fragment length) when not negative.
std::string ScanReport(const std::string& fragment, int continuation, int declaredLength = -1);

// `report` with byte `index` of a well-formed report replaced by `value`.
std::string SpoiledScanReport(const std::string& fragment, int continuation, std::size_t index,
                              std::uint8_t value);

}  // namespace scanwire::testing
