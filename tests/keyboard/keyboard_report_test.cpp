// A keyboard's key report found from its descriptor and read: the boot
// layout numbered or not, modifier keys listed in the array.
#include <gtest/gtest.h>

#include "descriptor/keyboard_report.h"
#include "descriptor/pos_scan_report.h"
#include "keyboard_scanner.h"
#include "wire/pos_scanner.h"

namespace scanwire::descriptor {
namespace {

TEST(KeyboardReportTest, BootKeyboardIsFoundNumberedOrNot) {
    const auto numbered = FindKeyboardLayout(sim::BuildKeyboardDescriptor(true));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->reportId, 1);
    EXPECT_EQ(numbered->modifierBit, 0u);
    EXPECT_EQ(numbered->keysBit, 16u);
    EXPECT_EQ(numbered->keyCount, 6u);
    const auto unnumbered = FindKeyboardLayout(sim::BuildKeyboardDescriptor(false));
    ASSERT_TRUE(unnumbered);
    EXPECT_EQ(unnumbered->reportId, 0);
    // No keyboard in a point-of-sale scanner, and no point-of-sale scanner in a keyboard.
    EXPECT_FALSE(FindKeyboardLayout(wire::BuildPosScannerDescriptor()));
    EXPECT_FALSE(FindPosScanLayout(sim::BuildKeyboardDescriptor()));
}

TEST(KeyboardReportTest, ReportsReadAsModifiersAndKeys) {
    const auto layout = *FindKeyboardLayout(sim::BuildKeyboardDescriptor(true));
    const std::uint8_t keys[] = {0x04, 0xE1, 0x05};
    const auto report = sim::KeyReport(0x01, keys, true);
    const auto decoded = DecodeKeyReport(layout, report);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->modifiers, 0x01 | 0x02);  // Left Shift listed as a key counts as its bit
    EXPECT_EQ(decoded->keys, (std::vector<std::uint8_t>{0x04, 0x05, 0, 0, 0}));
    // Another report, and one too short for its keys.
    auto other = report;
    other[0] = 2;
    EXPECT_FALSE(DecodeKeyReport(layout, other));
    EXPECT_FALSE(DecodeKeyReport(layout, std::span(report).first(5)));
}

}  // namespace
}  // namespace scanwire::descriptor
