#include "report_hex.h"

#include "hex.h"

namespace scanwire::testing {

namespace {

std::vector<std::uint8_t> Build(const std::string& fragment, int continuation, int declaredLength) {
    std::vector<std::uint8_t> report(64, 0);
    report[0] = 0x02;
    report[1] = static_cast<std::uint8_t>(declaredLength >= 0 ? declaredLength : fragment.size());
    report[2] = 0x5D;
    report[3] = 0x51;
    report[4] = 0x31;
    for (std::size_t i = 0; i < fragment.size() && 5 + i < 61; ++i) {
        report[5 + i] = static_cast<std::uint8_t>(fragment[i]);
    }
    report[61] = 0x51;
    report[62] = 0x51;
    report[63] = static_cast<std::uint8_t>(continuation);
    return report;
}

}  // namespace


std::string ScanReport(const std::string& fragment, int continuation, int declaredLength) {
    return sim::ToHex(Build(fragment, continuation, declaredLength));
}

std::string SpoiledScanReport(const std::string& fragment, int continuation, std::size_t index,
                              std::uint8_t value) {
    auto report = Build(fragment, continuation, -1);
    if (index < report.size()) {
        report[index] = value;
    } else {
        report.resize(index + 1, value);
    }
    return sim::ToHex(report);
}

}  // namespace scanwire::testing
