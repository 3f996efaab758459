// A scanner's going and coming back as events: a message the unplug cut
// comes first, then its going, then its return, then the scans after it;
// and the other scanners open meanwhile see none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_host.h"
#include "report_hex.h"
#include "scanner_ids.h"
#include "test_scanner.h"

namespace scanwire::testing {
namespace {

std::vector<sws_event_kind> KindsOf(const std::vector<SeenEvent>& seen) {
    std::vector<sws_event_kind> kinds;
    for (const auto& event : seen) kinds.push_back(event.kind);
    return kinds;
}

TEST(PresenceEvents, CutScanThenGoneThenBackThenScansOnAndTheOtherScannerUntouched) {
    TestScanner scanner{UniqueIds(0)};
    TestScanner bystander{UniqueIds(1)};
    EventsOf events;
    EventsOf bystanderEvents;
    const sws_scanner handle = OpenOrFail(scanner.ids().vid, scanner.ids().pid, events);
    const sws_scanner other = OpenOrFail(bystander.ids().vid, bystander.ids().pid, bystanderEvents);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(sws_set_receive_timeout(handle, SWS_MAX_RECEIVE_TIMEOUT_MS), SWS_OK);

    scanner.Run("scan before");
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    // The first half of a message of two reports, then the plug is pulled.
    scanner.Run("report " + ScanReport("first half", 1));
    scanner.Run("unplug");
    auto seen = events.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, SWS_EVENT_SCAN);
    EXPECT_EQ(seen[1].data, "first half");
    EXPECT_EQ(seen[1].complete, 0);
    EXPECT_EQ(seen[2].kind, SWS_EVENT_GONE);
    EXPECT_EQ(seen[2].scanner, handle);
    EXPECT_EQ(seen[2].data, "");

    // Meanwhile the calls that need it say it has gone.
    EXPECT_EQ(sws_write(handle, "hi", 2), SWS_ERROR_GONE);
    EXPECT_EQ(sws_connected(handle), SWS_ERROR_GONE);
    bystander.Run("scan unaffected");

    scanner.Run("plug");
    seen = events.WaitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].kind, SWS_EVENT_BACK);
    scanner.Run("scan after");
    seen = events.WaitFor(5);
    EXPECT_EQ(KindsOf(seen), (std::vector<sws_event_kind>{SWS_EVENT_SCAN, SWS_EVENT_SCAN, SWS_EVENT_GONE,
                                                          SWS_EVENT_BACK, SWS_EVENT_SCAN}));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].data, "after");
    EXPECT_EQ(seen[4].complete, 1);
    EXPECT_EQ(sws_connected(handle), SWS_OK);

    const auto bystanderSeen = bystanderEvents.WaitFor(1);
    ASSERT_EQ(bystanderSeen.size(), 1u);
    EXPECT_EQ(bystanderSeen[0].data, "unaffected");
    EXPECT_EQ(sws_close(handle), SWS_OK);
    EXPECT_EQ(sws_close(other), SWS_OK);
}

}  // namespace
}  // namespace scanwire::testing
