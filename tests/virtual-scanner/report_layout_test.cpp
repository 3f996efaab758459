// The scan-data reports and the descriptor as the simulator presents them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptor/report_descriptor.h"
#include "wire/scan_data_report.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReportLayout, MessagesAreCutIntoFramedFragments) {
    const struct {
        unsigned inputLength;
        std::size_t messageLength;
        std::vector<std::size_t> fragments;
    } cases[] = {
        {64, 0, {0}},
        {64, 1, {1}},
        {64, 56, {56}},
        {64, 57, {56, 1}},
        {64, 132, {56, 56, 20}},
        {32, 50, {24, 24, 2}},
        {9, 2, {1, 1}},
        {1024, 300, {255, 45}},  // the length byte caps long reports
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input length " + std::to_string(c.inputLength) + ", message " +
                     std::to_string(c.messageLength));
        Bytes message(c.messageLength);
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);

        const auto reports = wire::CutIntoScanDataReports(message, c.inputLength);
        ASSERT_EQ(reports.size(), c.fragments.size());
        Bytes joined;
        for (std::size_t r = 0; r < reports.size(); ++r) {
            const Bytes& report = reports[r];
            const std::size_t n = c.fragments[r];
            const std::size_t N = c.inputLength;
            ASSERT_EQ(report.size(), N);
            EXPECT_EQ(report[0], 0x02);
            EXPECT_EQ(report[1], n);
            EXPECT_EQ(Bytes(report.begin() + 2, report.begin() + 5), (Bytes{0x5D, 0x51, 0x31}));
            joined.insert(joined.end(), report.begin() + 5, report.begin() + 5 + static_cast<long>(n));
            for (std::size_t i = 5 + n; i < N - 3; ++i) EXPECT_EQ(report[i], 0) << "filler at " << i;
            EXPECT_EQ(report[N - 3], 0x51);
            EXPECT_EQ(report[N - 2], 0x51);
            EXPECT_EQ(report[N - 1], r + 1 < reports.size() ? 1 : 0);
        }
        EXPECT_EQ(joined, message);
    }
}

TEST(ReportLayout, DescriptorDeclaresTheLengths) {
    const std::pair<unsigned, unsigned> cases[] = {{64, 64}, {2, 2}, {64, 32}, {256, 257}, {1024, 1024}};
    for (const auto& [input, output] : cases) {
        for (const bool numbered : {true, false}) {
            SCOPED_TRACE(std::to_string(input) + "/" + std::to_string(output) + (numbered ? "" : " unnumbered"));
            const Bytes descriptor = wire::BuildScannerDescriptor(input, output, numbered);
            const auto lengths = descriptor::ParseReportLengths(descriptor);
            ASSERT_TRUE(lengths.has_value());
            // The host counts an ID byte in front either way.
            EXPECT_EQ(lengths->input, input);
            EXPECT_EQ(lengths->output, output);
            EXPECT_EQ(lengths->usesReportIds, numbered);
        }
    }
}

}  // namespace
}  // namespace scanwire::sim
