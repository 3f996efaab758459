#include "descriptor/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scanwire::descriptor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The scanner this library drives: vendor page, one application collection,
// input report 2 and output report 0xFD with 63 data bytes each. 0xFD also
// shows the ID is read unsigned.
const Bytes ScannerDescriptor{
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x02,        //   Report ID (2)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x85, 0xFD,        //   Report ID (0xFD)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

const Bytes WithoutReportIds{
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x75, 0x08, 0x95, 0x08,  // 8 bytes each way
    0x09, 0x02, 0x81, 0x02,  // Input
    0x09, 0x03, 0x91, 0x02,  // Output
    0xC0,
};

// Longer than a full-speed interrupt packet, and no output report at all.
const Bytes InputLongerThan64Bytes{
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x75, 0x08, 0x95, 0x40,  // 64 bytes
    0x09, 0x02, 0x81, 0x02,  // Input
    0xC0,
};

// Two-byte Report Count, little-endian: 0x012C = 300.
const Bytes TwoByteReportCount{
    0x75, 0x08, 0x96, 0x2C, 0x01, 0x91, 0x02,  // Output, 300 bytes
};

// The first item alone is 2^64 - 2^33 + 1 bits; the second's 2^33 would wrap
// the total round to 1 bit if the sum were not guarded.
const Bytes OversizedReport{
    0x77, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Size (0xFFFFFFFF)
    0x97, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Count (0xFFFFFFFF)
    0x81, 0x02,
    0x77, 0x00, 0x00, 0x00, 0x80,  // Report Size (0x80000000)
    0x95, 0x04,                    // Report Count (4)
    0x81, 0x02,
};

const Bytes BootKeyboard{
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Application
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  //   modifier keys
    0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   Input: 8 modifier bits
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  //   Input: reserved byte
    0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05,
    0x91, 0x02,                          //   Output: 5 LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  //   Output: 3 padding bits
    0x95, 0x06, 0x75, 0x08,
    0x15, 0x00, 0x25, 0x65,
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65,
    0x81, 0x00,                          //   Input: 6 key codes
    0xC0,
};

// Input reports of 4, 20 and 10 bytes; output reports of 2 and 32 bytes; and
// a 100-byte feature report that must not count as either.
const Bytes SeveralReports{
    0x75, 0x08,
    0x85, 0x01, 0x95, 0x04, 0x81, 0x02, 0x95, 0x02, 0x91, 0x02,
    0x85, 0x02, 0x95, 0x14, 0x81, 0x02,
    0x85, 0x03, 0x95, 0x0A, 0x81, 0x02,
    0x85, 0x04, 0x95, 0x20, 0x91, 0x02,
    0x85, 0x05, 0x95, 0x64, 0xB1, 0x02,
};

// Report 1's input comes in two parts around report 2's: 12 + 12 bytes beat 20.
const Bytes ReportSplitAroundAnother{
    0x75, 0x08,
    0x85, 0x01, 0x95, 0x0C, 0x81, 0x02,
    0x85, 0x02, 0x95, 0x14, 0x81, 0x02,
    0x85, 0x01, 0x95, 0x0C, 0x81, 0x02,
};

const Bytes BitFieldsNotByteAligned{
    0x95, 0x01,
    0x75, 0x03, 0x81, 0x02,  // 3 bits
    0x75, 0x05, 0x81, 0x02,  // 5 bits
    0x75, 0x01, 0x81, 0x02,  // 1 bit: 9 bits in all
};

// Pop must bring back report ID, size and count: the last Input is report 1's
// 2 bytes, not more bytes for report 2.
const Bytes PopRestoresReportState{
    0x85, 0x01, 0x75, 0x08, 0x95, 0x02,
    0xA4,                                // Push
    0x85, 0x02, 0x75, 0x10, 0x95, 0x05,  // report 2: 5 × 16 bits
    0x81, 0x02,
    0xB4,                                // Pop
    0x81, 0x02,
};

const Bytes PushToFullDepth{
    0x75, 0x08, 0x95, 0x01,
    0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4,
    0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4,
    0x81, 0x02,
};

// A vendor long item between ordinary items, and an End Collection that
// closes nothing; neither changes the lengths.
const Bytes LongItemAndStrayEndCollection{
    0xC0,
    0x75, 0x08,
    0xFE, 0x03, 0x10, 0x81, 0x02, 0x91,  // long item whose data looks like items
    0x95, 0x04, 0x81, 0x02,
    0xC0,
};

struct ValidCase {
    std::string name;
    std::span<const std::uint8_t> descriptor;
    ReportLengths expected;
};

void PrintTo(const ValidCase& testCase, std::ostream* out) { *out << testCase.name; }

class ValidDescriptor : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidDescriptor, GivesHostReportLengths) {
    const ValidCase& testCase = GetParam();
    const std::optional<ReportLengths> lengths = ParseReportLengths(testCase.descriptor);
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->input, testCase.expected.input);
    EXPECT_EQ(lengths->output, testCase.expected.output);
    EXPECT_EQ(lengths->usesReportIds, testCase.expected.usesReportIds);
}

const Bytes Empty{};

INSTANTIATE_TEST_SUITE_P(
    Lengths, ValidDescriptor,
    testing::Values(
        ValidCase{"Scanner", ScannerDescriptor, {64, 64, true}},
        ValidCase{"WithoutReportIdsStillCountsIdByte", WithoutReportIds, {9, 9, false}},
        ValidCase{"InputLongerThan64Bytes", InputLongerThan64Bytes, {65, 0, false}},
        ValidCase{"TwoByteReportCount", TwoByteReportCount, {0, 301, false}},
        ValidCase{"OversizedReportClamps", OversizedReport, {0xFFFF, 0, false}},
        ValidCase{"BootKeyboard", BootKeyboard, {9, 2, false}},
        ValidCase{"LongestOfSeveralReportsWins", SeveralReports, {21, 33, true}},
        ValidCase{"ReportSplitAroundAnother", ReportSplitAroundAnother, {25, 0, true}},
        ValidCase{"BitFieldsRoundUpOnce", BitFieldsNotByteAligned, {3, 0, false}},
        ValidCase{"PopRestoresReportState", PopRestoresReportState, {11, 0, true}},
        ValidCase{"PushToFullDepth", PushToFullDepth, {2, 0, false}},
        ValidCase{"LongItemAndStrayEndCollection", LongItemAndStrayEndCollection, {5, 0, false}},
        ValidCase{"Empty", Empty, {0, 0, false}}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

struct MalformedCase {
    std::string name;
    Bytes descriptor;
};

void PrintTo(const MalformedCase& testCase, std::ostream* out) { *out << testCase.name; }

class MalformedDescriptor : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptor, IsRejected) {
    EXPECT_FALSE(ParseReportLengths(GetParam().descriptor).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Rejections, MalformedDescriptor,
    testing::Values(
        MalformedCase{"TruncatedTwoByteItem", {0x75, 0x08, 0x26, 0xFF}},
        MalformedCase{"TruncatedFourByteItem", {0x77, 0x08, 0x00, 0x00}},
        MalformedCase{"PopWithoutPush", {0x75, 0x08, 0xB4}},
        MalformedCase{"PopAfterBalancedPushPop", {0xA4, 0xB4, 0xB4}},
        MalformedCase{"PushOverflow", {0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4}},
        MalformedCase{"ReportIdZero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        MalformedCase{"ReportIdWithoutData", {0x84}},
        MalformedCase{"ReportIdPastOneByte", {0x86, 0x00, 0x01}},
        MalformedCase{"LongItemDataPastEnd", {0xFE, 0x05, 0x10, 0x01, 0x02}},
        MalformedCase{"LongItemHeaderPastEnd", {0x75, 0x08, 0xFE, 0x01}}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace scanwire::descriptor
