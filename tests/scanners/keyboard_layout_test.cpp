// A keyboard-mode scanner set to a German layout, end to end through the
// scanner API: the reports a German-layout scanner sends type German text,
// as UTF-8; the same reports under "us" type what a US keyboard would; the
// setting stays while the scanner goes and comes back. The virtual scanner
// types by US places, so the reports are driven one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_host.h"
#include "keyboard_scanner.h"
#include "scanner_ids.h"
#include "test_scanner.h"
#include "wire/hex.h"

namespace scanwire::testing {
namespace {

sim::VirtualScannerOptions KeyboardScanner() {
    sim::VirtualScannerOptions options;
    options.protocol = sim::ScannerProtocol::Keyboard;
    return options;
}

constexpr std::uint8_t LeftShift = 0x02, RightAlt = 0x40;

struct Stroke {
    std::uint8_t modifiers;
    std::uint8_t usage;
};

// "Zähler: 5€ @ Straße", as a scanner set to the German layout types it, with Enter.
const std::vector<Stroke> GermanStrokes = {
    {LeftShift, 0x1C}, {0, 0x34}, {0, 0x0B},        {0, 0x0F}, {0, 0x08},        {0, 0x15}, {LeftShift, 0x37},
    {0, 0x2C},         {0, 0x22}, {RightAlt, 0x08}, {0, 0x2C}, {RightAlt, 0x14}, {0, 0x2C}, {LeftShift, 0x16},
    {0, 0x17},         {0, 0x15}, {0, 0x04},        {0, 0x2D}, {0, 0x08},        {0, 0x28},
};

void Type(TestScanner& scanner, const std::vector<Stroke>& strokes) {
    for (const auto& stroke : strokes) {
        const std::uint8_t key[] = {stroke.usage};
        scanner.Run("report " + wire::ToHex(sim::KeyReport(stroke.modifiers, key)));
        scanner.Run("report " + wire::ToHex(sim::KeyReport(0, {})));
    }
}

TEST(KeyboardLayoutSetting, TheScannersLayoutTypesItsTextAsUtf8AndStaysAcrossAReplug) {
    TestScanner scanner{UniqueIds(0), KeyboardScanner()};
    EventsOf events;
    const sws_scanner handle = OpenOrFail(scanner.ids().vid, scanner.ids().pid, events);
    ASSERT_NE(handle, 0u);
    const struct CloseAtEnd {
        sws_scanner handle;
        ~CloseAtEnd() { EXPECT_EQ(sws_close(handle), SWS_OK); }
    } closeAtEnd{handle};
    ASSERT_EQ(sws_set_receive_timeout(handle, SWS_MAX_RECEIVE_TIMEOUT_MS), SWS_OK);

    std::size_t scans = 0;
    // A name the system has no layout of changes nothing.
    EXPECT_EQ(sws_set_keyboard_layout(handle, "no-such-layout"), SWS_ERROR_UNKNOWN_LAYOUT);
    EXPECT_NE(std::string(sws_last_failure()).find("no-such-layout"), std::string::npos) << sws_last_failure();
    Type(scanner, {{LeftShift, 0x1C}, {0, 0x28}});
    const auto unchanged = events.WaitFor(scans + 1);
    ASSERT_EQ(unchanged.size(), scans + 1);
    EXPECT_EQ(unchanged.back().data, "Y");
    ++scans;

    const std::string german =
        "Z\xC3\xA4hler: 5\xE2\x82\xAC @ Stra\xC3\x9F"
        "e";
    struct Step {
        const char* layout;
        bool replugFirst;
        std::string expected;
    };
    const Step steps[] = {
        {"us", false, "Y'hler> 5  Stra-e"},  // at the open, and set again: right Alt is Alt and types nothing
        {"de", false, german},
        {nullptr, true, german},  // unplugged and back: still German
        {"us", false, "Y'hler> 5  Stra-e"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.layout == nullptr ? "after a replug" : step.layout);
        if (step.replugFirst) {
            scanner.Run("unplug");
            scanner.Run("plug");
            const auto seen = events.WaitFor(scans + 2);
            ASSERT_EQ(seen.size(), scans + 2);
            EXPECT_EQ(seen.back().kind, SWS_EVENT_BACK);
            scans += 2;
        }
        if (step.layout != nullptr) {
            const sws_status status = sws_set_keyboard_layout(handle, step.layout);
#ifdef _WIN32
            // Wine's layouts are a stub that answers with US whatever is
            // asked, which the library refuses.
            if (status == SWS_ERROR_UNKNOWN_LAYOUT) GTEST_SKIP() << sws_last_failure();
#endif
            ASSERT_EQ(status, SWS_OK) << sws_last_failure();
        }
        Type(scanner, GermanStrokes);
        const auto seen = events.WaitFor(scans + 1);
        ASSERT_EQ(seen.size(), scans + 1);
        EXPECT_EQ(seen.back().kind, SWS_EVENT_SCAN);
        EXPECT_EQ(seen.back().data, step.expected);
        EXPECT_EQ(seen.back().complete, 1);
        ++scans;
    }
}

}  // namespace
}  // namespace scanwire::testing
