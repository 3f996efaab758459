#include "descriptor/pos_scan_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wire/pos_scanner.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::descriptor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A standard point-of-sale scanner: its scanned-data report 2 is a byte
// count, the symbology identifier, 56 data bytes and the continued flag, 62
// bytes with the ID. A status input report 3 and a trigger output report 4
// stand beside it in the same application.
const Bytes PosScanner{
    0x05, 0x8C,              // Usage Page (Bar Code Scanner)
    0x09, 0x02,              // Usage (Bar Code Scanner)
    0xA1, 0x01,              // Collection (Application)
    0x09, 0x12,              //   Usage (Scanned Data Report)
    0xA1, 0x02,              //   Collection (Logical)
    0x85, 0x02,              //     Report ID (2)
    0x15, 0x00,              //     Logical Minimum (0)
    0x26, 0xFF, 0x00,        //     Logical Maximum (255)
    0x75, 0x08, 0x95, 0x01,  //     8 bits × 1
    0x05, 0x01, 0x09, 0x3B,  //     Usage Page (Generic Desktop), Usage (Byte Count)
    0x81, 0x02,              //     Input (Data, Var, Abs)
    0x05, 0x8C,              //     Usage Page (Bar Code Scanner)
    0x09, 0xFB, 0x09, 0xFC, 0x09, 0xFD,  // Symbology Identifier 1..3
    0x95, 0x03, 0x81, 0x02,  //     Input: 3 bytes
    0x09, 0xFE,              //     Usage (Decoded Data)
    0x95, 0x38,              //     Report Count (56)
    0x82, 0x02, 0x01,        //     Input (Data, Var, Abs, Buffered Bytes)
    0x09, 0xFF,              //     Usage (Decode Data Continued)
    0x25, 0x01, 0x75, 0x01, 0x95, 0x01,
    0x81, 0x02,              //     Input: 1 bit
    0x95, 0x07, 0x81, 0x03,  //     Input (Constant): 7 bits of padding
    0xC0,                    //   End Collection
    0x06, 0x00, 0xFF,        //   Usage Page (vendor)
    0x09, 0x20, 0xA1, 0x02,  //   status
    0x85, 0x03, 0x75, 0x08, 0x95, 0x02, 0x09, 0x21, 0x81, 0x02,
    0xC0,
    0x09, 0x30, 0xA1, 0x02,  //   trigger
    0x85, 0x04, 0x95, 0x01, 0x09, 0x31, 0x91, 0x02,
    0xC0,
    0xC0,                    // End Collection
};

constexpr std::size_t PosReportLength = 62;

const PosScanLayout PosScannerLayout{
    .reportId = 2,
    .reportLength = PosReportLength,
    .dataOffset = 4,
    .dataCapacity = 56,
    .byteCount = ReportBits{0, 8},
    .continued = ReportBits{480, 1},
    .symbology = std::array<ReportBits, 3>{ReportBits{8, 8}, ReportBits{16, 8}, ReportBits{24, 8}},
};

TEST(PosScanFields, PlacedAsDeclared) {
    const std::optional<DescriptorFields> parsed = ParseReportFields(PosScanner);
    ASSERT_TRUE(parsed.has_value());
    struct Expected {
        std::uint32_t bitOffset, reportSize, reportCount;
        std::vector<UsageSpan> usages;
        bool constant;
    };
    const std::vector<Expected> expected{
        {0, 8, 1, {{ByteCountUsage, ByteCountUsage}}, false},
        {8, 8, 3,
         {{SymbologyIdentifier1Usage, SymbologyIdentifier1Usage},
          {SymbologyIdentifier2Usage, SymbologyIdentifier2Usage},
          {SymbologyIdentifier3Usage, SymbologyIdentifier3Usage}},
         false},
        {32, 8, 56, {{DecodedDataUsage, DecodedDataUsage}}, false},
        {480, 1, 1, {{DecodeDataContinuedUsage, DecodeDataContinuedUsage}}, false},
        {481, 1, 7, {}, true},
    };
    ASSERT_EQ(parsed->fields.size(), expected.size() + 2);  // and the status and trigger reports
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        const ReportField& field = parsed->fields[i];
        EXPECT_EQ(field.kind, ReportKind::Input);
        EXPECT_EQ(field.reportId, 2);
        EXPECT_EQ(field.bitOffset, expected[i].bitOffset);
        EXPECT_EQ(field.reportSize, expected[i].reportSize);
        EXPECT_EQ(field.reportCount, expected[i].reportCount);
        EXPECT_EQ(field.usages, expected[i].usages);
        EXPECT_EQ(field.IsConstant(), expected[i].constant);
        EXPECT_EQ(field.application, BarCodeScannerUsage);
        ASSERT_NE(field.collection, NoCollection);
        EXPECT_EQ(parsed->collections[field.collection].usage, ScannedDataReportUsage);
    }
    EXPECT_EQ(parsed->fields[2].flags, 0x102u);  // buffered bytes
    EXPECT_EQ(ParseReportLengths(PosScanner)->input, PosReportLength);
}

// ---- Finding the layout

struct LayoutCase {
    std::string name;
    Bytes descriptor;
    std::optional<PosScanLayout> expected;
};

void PrintTo(const LayoutCase& testCase, std::ostream* out) { *out << testCase.name; }

class PosScanLayoutFinding : public testing::TestWithParam<LayoutCase> {};

TEST_P(PosScanLayoutFinding, FindsTheScannedDataReport) {
    EXPECT_EQ(FindPosScanLayout(GetParam().descriptor), GetParam().expected);
}

// The application and Scanned Data Report collections around `items`.
Bytes InScannedDataReport(const Bytes& items) {
    Bytes descriptor{0x05, 0x8C, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x12, 0xA1, 0x02};
    descriptor.insert(descriptor.end(), items.begin(), items.end());
    descriptor.insert(descriptor.end(), {0xC0, 0xC0});
    return descriptor;
}

const Bytes BootKeyboard{
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

INSTANTIATE_TEST_SUITE_P(
    Layouts, PosScanLayoutFinding,
    testing::Values(
        LayoutCase{"PosScanner", PosScanner, PosScannerLayout},
        // Identifier and data in one field: the last usage names every
        // element after it. No count, no flag; no report ID either.
        LayoutCase{"DataOnlyInOneField",
                   InScannedDataReport({0x75, 0x08, 0x95, 0x3B, 0x09, 0xFB, 0x09, 0xFC, 0x09, 0xFD, 0x09, 0xFE,
                                        0x81, 0x02}),
                   PosScanLayout{.reportId = 0,
                                 .reportLength = 60,
                                 .dataOffset = 3,
                                 .dataCapacity = 56,
                                 .byteCount = std::nullopt,
                                 .continued = std::nullopt,
                                 .symbology = std::array<ReportBits, 3>{ReportBits{0, 8}, ReportBits{8, 8},
                                                                        ReportBits{16, 8}}}},
        // Bytes declared as an array, and a 16-bit count after them.
        LayoutCase{"ArrayDataAndWideCount",
                   InScannedDataReport({0x85, 0x05, 0x75, 0x08, 0x95, 0x10, 0x09, 0xFE, 0x81, 0x00, 0x75, 0x10,
                                        0x95, 0x01, 0x0B, 0x3B, 0x00, 0x01, 0x00, 0x81, 0x02}),
                   PosScanLayout{.reportId = 5,
                                 .reportLength = 19,
                                 .dataOffset = 0,
                                 .dataCapacity = 16,
                                 .byteCount = ReportBits{128, 16},
                                 .continued = std::nullopt,
                                 .symbology = std::nullopt}},
        // Two of the three identifier bytes are no identifier.
        LayoutCase{"PartialSymbologyLeftOut",
                   InScannedDataReport({0x75, 0x08, 0x95, 0x02, 0x09, 0xFB, 0x09, 0xFC, 0x81, 0x02, 0x95, 0x04,
                                        0x09, 0xFE, 0x81, 0x02}),
                   PosScanLayout{.reportId = 0,
                                 .reportLength = 7,
                                 .dataOffset = 2,
                                 .dataCapacity = 4,
                                 .byteCount = std::nullopt,
                                 .continued = std::nullopt,
                                 .symbology = std::nullopt}},
        LayoutCase{"DataOffByteBoundary",
                   InScannedDataReport({0x75, 0x01, 0x95, 0x01, 0x09, 0xFF, 0x81, 0x02, 0x75, 0x08, 0x95, 0x04,
                                        0x09, 0xFE, 0x81, 0x02}),
                   std::nullopt},
        LayoutCase{"DataInAnOutputReport", InScannedDataReport({0x75, 0x08, 0x95, 0x04, 0x09, 0xFE, 0x91, 0x02}),
                   std::nullopt},
        LayoutCase{"DataInWideElements", InScannedDataReport({0x75, 0x10, 0x95, 0x04, 0x09, 0xFE, 0x81, 0x02}),
                   std::nullopt},
        LayoutCase{"DataOutsideScannedDataReport",
                   {0x05, 0x8C, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x09, 0xFE, 0x81, 0x02, 0xC0},
                   std::nullopt},
        LayoutCase{"ReportLongerThan64KiB",
                   InScannedDataReport({0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x03, 0x95, 0x04, 0x09, 0xFE, 0x81,
                                        0x02}),
                   std::nullopt},
        LayoutCase{"OurScanner", wire::BuildScannerDescriptor(64, 64), std::nullopt},
        LayoutCase{"BootKeyboard", BootKeyboard, std::nullopt},
        LayoutCase{"Malformed", {0x05, 0x8C, 0x09}, std::nullopt},
        LayoutCase{"Empty", {}, std::nullopt}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// ---- Decoding a report

// One scanned-data report of PosScanner, zero-filled after the data.
Bytes PosReport(std::uint8_t byteCount, const std::string& symbology, const std::string& data, bool continued) {
    Bytes report(PosReportLength, 0);
    report[0] = 2;
    report[1] = byteCount;
    std::copy(symbology.begin(), symbology.end(), report.begin() + 2);
    std::copy(data.begin(), data.end(), report.begin() + 5);
    report[61] = continued ? 0x01 : 0x00;
    return report;
}

const std::string FullFragment(56, 'x');

struct DecodeCase {
    std::string name;
    Bytes report;
    bool ignored;
    std::string data;
    bool continued;
    std::string symbology;
};

void PrintTo(const DecodeCase& testCase, std::ostream* out) { *out << testCase.name; }

class PosScanDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PosScanDecoding, GivesValidBytesFlagAndSymbology) {
    const DecodeCase& testCase = GetParam();
    const std::optional<PosScanFragment> fragment = DecodePosScanReport(PosScannerLayout, testCase.report);
    ASSERT_EQ(!fragment.has_value(), testCase.ignored);
    if (!fragment) return;
    EXPECT_EQ(std::string(fragment->data.begin(), fragment->data.end()), testCase.data);
    EXPECT_EQ(fragment->continued, testCase.continued);
    EXPECT_EQ(fragment->symbology, testCase.symbology);
}

Bytes Truncated(Bytes report, std::size_t length) {
    report.resize(length);
    return report;
}

Bytes WithFlagByte(Bytes report, std::uint8_t flagByte) {
    report[61] = flagByte;
    return report;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, PosScanDecoding,
    testing::Values(
        DecodeCase{"ShortCode", PosReport(13, "]E0", "4006381333931", false), false, "4006381333931", false, "]E0"},
        DecodeCase{"Continued", PosReport(56, "]Q1", FullFragment, true), false, FullFragment, true, "]Q1"},
        DecodeCase{"CountBeyondFieldIsClamped", PosReport(200, "]C0", FullFragment, false), false, FullFragment,
                   false, "]C0"},
        // The count says 3; the filler after them is not data, even when not zero.
        DecodeCase{"CountBelowFilledBytes", PosReport(3, "]E0", "12345", false), false, "123", false, "]E0"},
        DecodeCase{"EmptyFragment", PosReport(0, "", "", false), false, "", false, ""},
        // Only bit 0 is the flag; the padding bits beside it are not.
        DecodeCase{"PaddingBitsAreNoFlag", WithFlagByte(PosReport(1, "]E0", "1", false), 0xFE), false, "1", false,
                   "]E0"},
        DecodeCase{"ReportEndsInsideData", Truncated(PosReport(10, "]E0", "0123456789", false), 8), false, "012",
                   false, "]E0"},
        DecodeCase{"ReportEndsInsideSymbology", Truncated(PosReport(2, "]E0", "12", false), 4), false, "", false,
                   ""},
        DecodeCase{"StatusReportIgnored", {3, 0x01, 0x00}, true, "", false, ""},
        DecodeCase{"UnnumberedReportIgnored", {0x00, 4, 0x5D, 0x45, 0x30, 0x31}, true, "", false, ""},
        DecodeCase{"TooShortForItsCount", {2}, true, "", false, ""},
        DecodeCase{"EmptyReport", {}, true, "", false, ""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// A scanner that declares no count fills the rest of the field with zeros.
TEST(PosScanDecodingWithoutCount, TrailingZerosAreFiller) {
    const std::optional<PosScanLayout> layout =
        FindPosScanLayout(InScannedDataReport({0x75, 0x08, 0x95, 0x08, 0x09, 0xFE, 0x81, 0x02}));
    ASSERT_TRUE(layout.has_value());
    const Bytes report{0, 'A', 0, 'B', 0, 0, 0, 0, 0};
    const std::optional<PosScanFragment> fragment = DecodePosScanReport(*layout, report);
    ASSERT_TRUE(fragment.has_value());
    EXPECT_EQ(std::string(fragment->data.begin(), fragment->data.end()), std::string("A\0B", 3));
    EXPECT_FALSE(fragment->continued);
    EXPECT_EQ(fragment->symbology, "");
}

// ---- The point-of-sale scanner the virtual scanner plays

// Laid out as PosScanner is, and every code read back whole from its
// reports, the flag on all but the last.
TEST(VirtualPosScanner, ReadsBackAsDeclared) {
    const std::optional<PosScanLayout> layout = FindPosScanLayout(wire::BuildPosScannerDescriptor());
    ASSERT_EQ(layout, PosScannerLayout);
    EXPECT_EQ(ParseReportLengths(wire::BuildPosScannerDescriptor())->input, wire::PosScanReportLength);

    const struct {
        std::size_t codeLength;
        std::size_t reports;
    } cases[] = {{0, 1}, {1, 1}, {56, 1}, {57, 2}, {300, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeLength);
        Bytes code(c.codeLength);
        for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i);
        const auto reports = wire::CutIntoPosScanReports(code, "]E0");
        ASSERT_EQ(reports.size(), c.reports);
        Bytes joined;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].size(), wire::PosScanReportLength);
            const std::optional<PosScanFragment> fragment = DecodePosScanReport(*layout, reports[i]);
            ASSERT_TRUE(fragment.has_value());
            EXPECT_EQ(fragment->continued, i + 1 < reports.size());
            EXPECT_EQ(fragment->symbology, "]E0");
            joined.insert(joined.end(), fragment->data.begin(), fragment->data.end());
        }
        EXPECT_EQ(joined, code);
    }
    const auto withoutSymbology = wire::CutIntoPosScanReports(Bytes{'1'}, "");
    EXPECT_EQ(DecodePosScanReport(*layout, withoutSymbology.front())->symbology, "");

    // Without report IDs: the same report, its ID 0 as the host's stack puts it.
    PosScanLayout unnumbered = PosScannerLayout;
    unnumbered.reportId = 0;
    EXPECT_EQ(FindPosScanLayout(wire::BuildPosScannerDescriptor(false)), unnumbered);
}

}  // namespace
}  // namespace scanwire::descriptor
