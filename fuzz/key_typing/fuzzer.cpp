// Any descriptor, then any reports, through the keyboard layout, the key
// report decoder and the typing, by the US layout or a system one (de, fr,
// built once): a layout found lies inside its report, and whatever the
// reports say, what is typed is UTF-8 and no fragment holds more than the
// keys that went down could type. ASan watches every read.
//
// Input: as the pos_scan fuzzer's: two bytes of descriptor length
// (little-endian), the descriptor, then reports, each a control byte, a
// length byte and that many bytes; bit 0 of the control byte gives the
// report the layout's ID (its array's, or with bit 1 its bitmap's), bits
// 2..3 the keyboard layout from that report on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "descriptor/keyboard_report.h"
#include "fuzz_input.h"
#include "keyboard/keyboard_reading.h"
#include "keyboard/system_layouts.h"

namespace {

using namespace scanwire::descriptor;
using scanwire::fuzz::InputBytes;
using scanwire::fuzz::Require;
using scanwire::fuzz::TakeDescriptor;

bool IsUtf8(std::span<const std::uint8_t> text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::uint8_t lead = text[at];
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((text[at + i] & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

std::shared_ptr<const scanwire::keyboard::KeyLayout> LayoutNamed(const char* name) {
    std::string why;
    auto layout = scanwire::keyboard::FindKeyLayout(name, why);
    Require(layout != nullptr, "a system layout the fuzzer needs is missing");
    return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input({data, size});
    const std::vector<std::uint8_t> descriptor = TakeDescriptor(input, size);

    const std::optional<KeyboardLayout> layout = FindKeyboardLayout(descriptor);
    if (!layout) return 0;
    Require((layout->keyCount >= 1 && layout->keyBits >= 1 && layout->keyBits <= 16) ||
                (layout->keyCount == 0 && layout->bitmap && layout->bitmap->count >= 1),
            "a keyboard of no keys");
    static const std::shared_ptr<const scanwire::keyboard::KeyLayout> keyLayouts[] = {
        LayoutNamed("us"), LayoutNamed("de"), LayoutNamed("fr"), LayoutNamed("de(nodeadkeys)")};

    scanwire::keyboard::KeyboardReading reading(*layout);
    std::size_t keysSoFar = 0;  // every key a report listed, each typing at most 4 bytes
    std::size_t typedSoFar = 0;
    while (!input.Empty()) {
        const std::uint8_t control = input.Next();
        std::vector<std::uint8_t> report(input.Next());
        for (std::uint8_t& byte : report) byte = input.Next();
        if ((control & 1) != 0 && !report.empty()) {
            report[0] = (control & 2) != 0 && layout->bitmap ? layout->bitmap->reportId : layout->reportId;
        }
        reading.SetKeyLayout(keyLayouts[(control >> 2) & 3]);
        // An Alt number ends on a release.
        if (const auto keys = DecodeKeyReport(*layout, report)) keysSoFar += keys->keys.size() + 1;
        const auto fragment = reading.Take(report);
        if (!fragment) continue;
        Require(IsUtf8(fragment->text), "typed text that is not UTF-8");
        typedSoFar += fragment->text.size();
        Require(typedSoFar <= keysSoFar * 4, "more typed than the keys could type");
    }
    return 0;
}
