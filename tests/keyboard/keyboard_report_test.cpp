// A keyboard's key report found from its descriptor and read: the boot
// layout numbered or not, modifier keys listed in the array; a key bitmap
// (n-key rollover) alone or beside the array, in a report of its own.
#include <gtest/gtest.h>

#include "descriptor/keyboard_report.h"
#include "descriptor/pos_scan_report.h"
#include "keyboard/keyboard_reading.h"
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

// The modifiers, then a bitmap of usages 0x00..0x67 (13 bytes), in report
// 2; with `bootArray`, the boot keyboard's report 1 before it.
std::vector<std::uint8_t> BitmapKeyboardDescriptor(bool bootArray) {
    std::vector<std::uint8_t> descriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};  // Generic Desktop, Keyboard
    if (bootArray) {
        const auto boot = sim::BuildKeyboardDescriptor(true);
        // Its items inside the collection: from the report ID to the end.
        descriptor.insert(descriptor.end(), boot.begin() + 6, boot.end() - 1);
    }
    const std::uint8_t bitmap[] = {
        0x85, 0x02,                                                  // report ID 2
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,                          // Keyboard page, Left Ctrl .. Right GUI
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  // 8 bits, Input (Data, Var)
        0x19, 0x00, 0x29, 0x67, 0x95, 0x68, 0x81, 0x02,              // 104 bits of keys, Input (Data, Var)
        0xC0,
    };
    descriptor.insert(descriptor.end(), std::begin(bitmap), std::end(bitmap));
    return descriptor;
}

// Report 2: the modifiers and the bitmap with these keys' bits set.
std::vector<std::uint8_t> BitmapReport(std::uint8_t modifiers, std::vector<std::uint8_t> keys) {
    std::vector<std::uint8_t> report(2 + 13);
    report[0] = 2;
    report[1] = modifiers;
    for (const auto key : keys) report[2 + key / 8] |= static_cast<std::uint8_t>(1u << (key % 8));
    return report;
}

TEST(KeyboardReportTest, KeyBitmapIsFoundAloneOrBesideTheArray) {
    const auto alone = FindKeyboardLayout(BitmapKeyboardDescriptor(false));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->keyCount, 0u);
    ASSERT_TRUE(alone->bitmap);
    EXPECT_EQ(*alone->bitmap,
              (KeyBitmap{.reportId = 2, .modifierBit = 0u, .firstBit = 8, .count = 0x68, .firstUsage = 0}));
    const auto beside = FindKeyboardLayout(BitmapKeyboardDescriptor(true));
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->reportId, 1);
    EXPECT_EQ(beside->keyCount, 6u);
    EXPECT_EQ(beside->bitmap, alone->bitmap);
    const auto boot = DecodeKeyReport(*beside, sim::KeyReport(0, std::vector<std::uint8_t>{0x04}, true));
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->keys.front(), 0x04);
    // The boot keyboard's modifier bits are no bitmap of keys.
    EXPECT_FALSE(FindKeyboardLayout(sim::BuildKeyboardDescriptor(true))->bitmap);

    const auto decoded = DecodeKeyReport(*alone, BitmapReport(0x20, {0x04, 0x28, 0x67}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->modifiers, 0x20);
    EXPECT_EQ(decoded->keys, (std::vector<std::uint8_t>{0x04, 0x28, 0x67}));
    const auto empty = BitmapReport(0, {});
    EXPECT_FALSE(DecodeKeyReport(*alone, std::span(empty).first(14)));                                // a byte short
    EXPECT_FALSE(DecodeKeyReport(*alone, sim::KeyReport(0, std::vector<std::uint8_t>{0x04}, true)));  // report 1
}

TEST(KeyboardReportTest, BitmapKeysRollOverAcrossReports) {
    const std::uint8_t a = 0x04, b = 0x05, c = 0x06, shift = 0x02, enter = 0x28;
    for (const bool bootArray : {false, true}) {
        SCOPED_TRACE(bootArray ? "beside the boot array" : "alone");
        keyboard::KeyboardReading reading(*FindKeyboardLayout(BitmapKeyboardDescriptor(bootArray)));
        // Seven keys down at once, more than a boot report holds; then keys
        // held while others go down and up.
        const std::vector<std::vector<std::uint8_t>> reports = {
            BitmapReport(0, {a}),
            BitmapReport(0, {a, b}),
            BitmapReport(0, {b}),
            BitmapReport(0, {b, c}),
            BitmapReport(shift, {b, c, 0x07, 0x08, 0x09, 0x0A, 0x0B}),
            BitmapReport(0, {}),
            BitmapReport(0, {enter}),
            BitmapReport(0, {}),
        };
        std::string typed;
        bool ended = false;
        for (const auto& report : reports) {
            const auto fragment = reading.Take(report);
            if (!fragment) continue;
            typed.append(fragment->text.begin(), fragment->text.end());
            ended = ended || fragment->ends;
        }
        EXPECT_EQ(typed, "abcDEFGH");
        EXPECT_TRUE(ended);
    }
}

}  // namespace
}  // namespace scanwire::descriptor
