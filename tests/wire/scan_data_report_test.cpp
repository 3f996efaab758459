// Which input reports the reader takes, and what it takes from them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "wire/scan_data_report.h"

namespace scanwire {
namespace {

std::vector<std::uint8_t> WellFormed(std::uint8_t fragmentLength, std::uint8_t flag) {
    std::vector<std::uint8_t> report(64, 0);
    report[0] = 2;
    report[1] = fragmentLength;
    report[2] = 0x5D;
    report[3] = 0x51;
    report[4] = 0x31;
    for (std::size_t i = 0; i < fragmentLength && 5 + i < 61; ++i) {
        report[5 + i] = static_cast<std::uint8_t>('a' + i % 26);
    }
    report[61] = 0x51;
    report[62] = 0x51;
    report[63] = flag;
    return report;
}

TEST(ScanDataReport, TakesFragmentAndFlag) {
    const auto last = WellFormed(10, 0);
    const auto accepted = wire::AcceptScanDataReport(last);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->continuation, wire::ContinuationFlag::LastFragment);
    ASSERT_EQ(accepted->fragment.size(), 10u);
    EXPECT_EQ(accepted->fragment.data(), last.data() + 5);

    const auto more = WellFormed(56, 1);
    ASSERT_TRUE(wire::AcceptScanDataReport(more));
    EXPECT_EQ(wire::AcceptScanDataReport(more)->continuation, wire::ContinuationFlag::MoreFollow);
    EXPECT_EQ(wire::AcceptScanDataReport(more)->fragment.size(), 56u);

    EXPECT_TRUE(wire::AcceptScanDataReport(WellFormed(0, 0)));  // an empty last fragment ends a message
}

TEST(ScanDataReport, IgnoresMalformedReports) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"63 bytes", [](auto& r) { r.pop_back(); }},
        {"65 bytes", [](auto& r) { r.push_back(0); }},
        {"report ID 1", [](auto& r) { r[0] = 1; }},
        {"start marker byte 2", [](auto& r) { r[2] = 0x5E; }},
        {"start marker byte 3", [](auto& r) { r[3] = 0x50; }},
        {"start marker byte 4", [](auto& r) { r[4] = 0x32; }},
        {"end marker byte 61", [](auto& r) { r[61] = 0; }},
        {"end marker byte 62", [](auto& r) { r[62] = 0; }},
        {"continuation flag 2", [](auto& r) { r[63] = 2; }},
        {"continuation flag 0xFF", [](auto& r) { r[63] = 0xFF; }},
        {"fragment length 57 would read the end marker", [](auto& r) { r[1] = 57; }},
        {"fragment length 255 would read past the report", [](auto& r) { r[1] = 255; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto report = WellFormed(10, 0);
        c.spoil(report);
        EXPECT_FALSE(wire::AcceptScanDataReport(report));
    }
}

// The builder the virtual scanner uses against the hand-made report above,
// and every message it cuts taken back whole.
TEST(ScanDataReport, BuiltReportsMatchTheHandMadeOnesAndJoinBack) {
    const std::vector<std::uint8_t> fragment = [] {
        auto report = WellFormed(10, 1);
        return std::vector<std::uint8_t>(report.begin() + 5, report.begin() + 15);
    }();
    std::vector<std::uint8_t> built(64);
    wire::BuildScanDataReport(built, fragment, wire::ContinuationFlag::MoreFollow);
    EXPECT_EQ(built, WellFormed(10, 1));

    for (const std::size_t length : {0u, 1u, 55u, 56u, 57u, 112u, 4095u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> message(length);
        for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<std::uint8_t>(i * 7);
        const auto reports = wire::CutIntoScanDataReports(message, 64);
        EXPECT_EQ(reports.size(), length == 0 ? 1 : (length + 55) / 56);
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const auto taken = wire::AcceptScanDataReport(reports[i]);
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->continuation, i + 1 < reports.size() ? wire::ContinuationFlag::MoreFollow
                                                                  : wire::ContinuationFlag::LastFragment);
            joined.insert(joined.end(), taken->fragment.begin(), taken->fragment.end());
        }
        EXPECT_EQ(joined, message);
    }
}

}  // namespace
}  // namespace scanwire
