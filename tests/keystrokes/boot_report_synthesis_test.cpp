// Key presses and releases, as scan codes, to the boot keyboard reports a
// keyboard would have sent, and those reports read back as codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/keyboard_reading.h"
#include "keystrokes/boot_report_synthesis.h"
#include "keystrokes/scan_code_usage.h"

namespace scanwire::keystrokes {
namespace {

struct Stroke {
    std::uint16_t makeCode;
    bool down;
    bool e0 = false;
    bool e1 = false;
    std::uint16_t virtualKey = 0;
};

Stroke Down(std::uint16_t makeCode, bool e0 = false) { return {makeCode, true, e0}; }
Stroke Up(std::uint16_t makeCode, bool e0 = false) { return {makeCode, false, e0}; }

// A report as modifier bits and the six key slots.
struct Expected {
    std::uint8_t modifiers;
    std::vector<std::uint8_t> keys;
};

BootReport ReportOf(const Expected& expected) {
    BootReport report{};
    report[1] = expected.modifiers;
    std::copy(expected.keys.begin(), expected.keys.end(), report.begin() + 3);
    return report;
}

std::vector<BootReport> Synthesize(BootReportSynthesis& synthesis, const std::vector<Stroke>& strokes) {
    std::vector<BootReport> reports;
    for (const auto& stroke : strokes) {
        const ScanCode code{stroke.makeCode, stroke.e0, stroke.e1, stroke.virtualKey};
        if (const auto report = synthesis.Apply(UsageOfScanCode(code), stroke.down)) reports.push_back(*report);
    }
    return reports;
}

struct SynthesisCase {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<Expected> reports;
};

const std::vector<SynthesisCase> SynthesisCases{
    {"KeyDownAndUp", {Down(0x1E), Up(0x1E)}, {{0, {0x04}}, {0, {}}}},
    {"ShiftedKey", {Down(0x2A), Down(0x23), Up(0x23), Up(0x2A)}, {{0x02, {}}, {0x02, {0x0B}}, {0x02, {}}, {0, {}}}},
    // Each modifier to its bit: left Ctrl, Shift, Alt, GUI, then the right ones.
    {"EveryModifier",
     {Down(0x1D), Down(0x2A), Down(0x38), Down(0x5B, true), Down(0x1D, true), Down(0x36), Down(0x38, true),
      Down(0x5C, true)},
     {{0x01, {}}, {0x03, {}}, {0x07, {}}, {0x0F, {}}, {0x1F, {}}, {0x3F, {}}, {0x7F, {}}, {0xFF, {}}}},
    // E0 tells the right Ctrl from the left, keypad Enter from Enter, the
    // arrows from the keypad digits (which Alt numbers are typed on).
    {"E0KeysAreOthers",
     {Down(0x1C, true), Up(0x1C, true), Down(0x1C), Up(0x1C), Down(0x48, true), Up(0x48, true), Down(0x48), Up(0x48),
      Down(0x35, true), Up(0x35, true)},
     {{0, {0x58}}, {0, {}}, {0, {0x28}}, {0, {}}, {0, {0x52}}, {0, {}}, {0, {0x60}}, {0, {}}, {0, {0x54}}, {0, {}}}},
    // Keys held together, in the order they went down; one let go leaves the others.
    {"Rollover",
     {Down(0x1E), Down(0x30), Down(0x2E), Up(0x30), Up(0x1E), Up(0x2E)},
     {{0, {0x04}}, {0, {0x04, 0x05}}, {0, {0x04, 0x05, 0x06}}, {0, {0x04, 0x06}}, {0, {0x06}}, {0, {}}}},
    // A seventh key makes every slot ErrorRollOver, with the modifiers still
    // told; the keys come back once six or fewer are down.
    {"MoreThanSixKeys",
     {Down(0x2A), Down(0x02), Down(0x03), Down(0x04), Down(0x05), Down(0x06), Down(0x07), Down(0x08), Up(0x02)},
     {{0x02, {}},
      {0x02, {0x1E}},
      {0x02, {0x1E, 0x1F}},
      {0x02, {0x1E, 0x1F, 0x20}},
      {0x02, {0x1E, 0x1F, 0x20, 0x21}},
      {0x02, {0x1E, 0x1F, 0x20, 0x21, 0x22}},
      {0x02, {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23}},
      {0x02, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
      {0x02, {0x1F, 0x20, 0x21, 0x22, 0x23, 0x24}}}},
    // The system repeats a key held; the keyboard sent it once.
    {"AutoRepeatSendsNothing", {Down(0x1E), Down(0x1E), Down(0x1E), Up(0x1E)}, {{0, {0x04}}, {0, {}}}},
    {"StrayReleasesSendNothing", {Up(0x1E), Up(0x1D, true), Down(0x1E), Up(0x30)}, {{0, {0x04}}}},
    // The fake Shifts around E0 keys, and the 45 behind Pause's E1 1D, are no keys.
    {"EscapeSequencePartsAreNoKeys",
     {Down(0x2A, true),
      Down(0x37, true),
      Up(0x37, true),
      Up(0x2A, true),
      {0x1D, true, false, true, 0x13},
      {0x45, true, false, false, 0xFF},
      {0x1D, false, false, true, 0x13},
      {0x45, false, false, false, 0xFF}},
     {{0, {0x46}}, {0, {}}, {0, {0x48}}, {0, {}}}},
    {"UnknownScanCodesSendNothing", {Down(0x00), Down(0x7F), Down(0x6F, true), Down(0xFF)}, {}},
};

class SynthesisTest : public ::testing::TestWithParam<SynthesisCase> {};

TEST_P(SynthesisTest, ReportsAsTheKeyboardSentThem) {
    BootReportSynthesis synthesis;
    std::vector<BootReport> expected;
    for (const auto& report : GetParam().reports) expected.push_back(ReportOf(report));
    EXPECT_EQ(Synthesize(synthesis, GetParam().strokes), expected);
}

INSTANTIATE_TEST_SUITE_P(Strokes, SynthesisTest, ::testing::ValuesIn(SynthesisCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key of a US board's main block by its scan code, as the keyboard
// reading types it: the usages are the places HID gives the same keys.
TEST(ScanCodeUsageTest, TheMainBlockTypesItsCharacters) {
    struct Key {
        std::uint16_t makeCode;
        char plain;
        char shifted;
    };
    const std::vector<Key> keys{
        {0x29, '`', '~'},  {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
        {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},
        {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
        {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},
        {0x1B, ']', '}'},  {0x2B, '\\', '|'}, {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
        {0x22, 'g', 'G'},  {0x23, 'h', 'H'},  {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'},
        {0x28, '\'', '"'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},
        {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
    };
    std::vector<Stroke> strokes;
    std::string typed;
    for (const bool shift : {false, true}) {
        if (shift) strokes.push_back(Down(0x2A));
        for (const auto& key : keys) {
            strokes.push_back(Down(key.makeCode));
            strokes.push_back(Up(key.makeCode));
            typed += shift ? key.shifted : key.plain;
        }
        if (shift) strokes.push_back(Up(0x2A));
    }
    strokes.push_back(Down(0x1C));
    strokes.push_back(Up(0x1C));

    BootReportSynthesis synthesis;
    keyboard::KeyboardReading reading(BootKeyboardLayout);
    std::string code;
    bool ended = false;
    for (const auto& report : Synthesize(synthesis, strokes)) {
        if (const auto fragment = reading.Take(report)) {
            code.append(fragment->text.begin(), fragment->text.end());
            ended = ended || fragment->ends;
        }
    }
    EXPECT_EQ(code, typed);
    EXPECT_TRUE(ended);
}

// Alt + keypad digits (scan codes without E0) and Ctrl + ], the two ways
// scanners send GS, come through as its byte.
TEST(ScanCodeUsageTest, GroupSeparatorBothWays) {
    const std::vector<Stroke> strokes{
        Down(0x38), Down(0x52),     Up(0x52),         Down(0x52),     Up(0x52),         Down(0x50),
        Up(0x50),   Down(0x49),     Up(0x49),         Up(0x38),       Down(0x1D, true), Down(0x1B),
        Up(0x1B),   Up(0x1D, true), Down(0x1C, true), Up(0x1C, true),
    };
    BootReportSynthesis synthesis;
    keyboard::KeyboardReading reading(BootKeyboardLayout);
    std::string code;
    for (const auto& report : Synthesize(synthesis, strokes)) {
        if (const auto fragment = reading.Take(report)) code.append(fragment->text.begin(), fragment->text.end());
    }
    EXPECT_EQ(code, "\x1d\x1d");
}

}  // namespace
}  // namespace scanwire::keystrokes
