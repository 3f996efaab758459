// Several scanners open at once through the scanner API: each streams its
// own events, tagged with its own handle, in order; closing some, from their
// own handler or from another thread, while all stream, takes nothing from
// the others.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_host.h"
#include "scanner_ids.h"
#include "test_scanner.h"

namespace scanwire::testing {
namespace {

// Every other scanner is a point-of-sale one naming its symbology.
sim::VirtualScannerOptions OptionsFor(int index) {
    sim::VirtualScannerOptions options;
    if (index % 2 == 1) {
        options.protocol = sim::ScannerProtocol::HidPos;
        options.symbology = "]C1";
    }
    return options;
}

// The i-th code of a scanner: short ones and ones of several reports.
std::string Code(int scanner, int i) {
    return "s" + std::to_string(scanner) + "-" + std::to_string(i) + std::string(i % 4 == 0 ? 140 : 3, 'x');
}

struct Fleet {
    explicit Fleet(int count) {
        for (int i = 0; i < count; ++i) {
            scanners.push_back(std::make_unique<TestScanner>(UniqueIds(static_cast<unsigned>(i)), OptionsFor(i)));
            events.push_back(std::make_unique<EventsOf>());
        }
        for (int i = 0; i < count; ++i) {
            handles.push_back(OpenOrFail(scanners[i]->ids().vid, scanners[i]->ids().pid, *events[i]));
            EXPECT_EQ(sws_set_receive_timeout(handles.back(), SWS_MAX_RECEIVE_TIMEOUT_MS), SWS_OK);
        }
    }
    ~Fleet() {
        for (const sws_scanner handle : handles) sws_close(handle);
    }
    std::vector<std::unique_ptr<TestScanner>> scanners;
    std::vector<std::unique_ptr<EventsOf>> events;
    std::vector<sws_scanner> handles;
};

// Each scanner saw exactly its own codes, in order, with its own handle.
void ExpectOwnCodes(const std::vector<SeenEvent>& seen, sws_scanner handle, int scanner, int codes) {
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(codes)) << "scanner " << scanner;
    for (int i = 0; i < codes; ++i) {
        const SeenEvent& event = seen[static_cast<std::size_t>(i)];
        EXPECT_EQ(event.kind, SWS_EVENT_SCAN);
        EXPECT_EQ(event.scanner, handle);
        EXPECT_EQ(event.data, Code(scanner, i));
        EXPECT_EQ(event.complete, 1);
        EXPECT_EQ(event.symbology, scanner % 2 == 1 ? "]C1" : "");
    }
}

class ManyScanners : public ::testing::TestWithParam<int> {};

TEST_P(ManyScanners, StreamInterleavedEachTaggedAndInOrder) {
    const int count = GetParam();
    Fleet fleet(count);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // No two open scanners share a handle.
    for (int i = 1; i < count; ++i) EXPECT_NE(fleet.handles[i], fleet.handles[i - 1]);

    constexpr int Codes = 30;
    const std::uint64_t before = sws_now_ns();
    for (int i = 0; i < Codes; ++i) {
        for (int s = 0; s < count; ++s) fleet.scanners[s]->Run("scan " + Code(s, i));
    }
    for (int s = 0; s < count; ++s) {
        const auto seen = fleet.events[s]->WaitFor(Codes);
        ExpectOwnCodes(seen, fleet.handles[s], s, Codes);
        // Stamped when read, on the clock the API gives: in the run, in order.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].firstReportNs, before);
            EXPECT_LE(seen[i].firstReportNs, sws_now_ns());
            if (i > 0) {
                EXPECT_GE(seen[i].firstReportNs, seen[i - 1].firstReportNs);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, ManyScanners, ::testing::Values(2, 4));

TEST(ManyScanners, ClosingOneFromItsHandlerAndOneFromAnotherThreadLosesNothingOfTheOthers) {
    Fleet fleet(4);
    ASSERT_FALSE(::testing::Test::HasFailure());
    constexpr int Codes = 40;
    constexpr int CloseAt = 10;

    // Scanner 0 closes itself from its handler on its CloseAt-th code.
    std::atomic<int> selfClose{-1};
    const sws_scanner first = fleet.handles[0];
    fleet.events[0]->Also([&](const SeenEvent& event) {
        if (event.data == Code(0, CloseAt)) selfClose = sws_close(first);
    });
    std::atomic<bool> streaming{true};
    std::atomic<int> otherClose{-1};
    std::thread closer([&] {
        while (streaming && fleet.events[1]->Seen().size() < CloseAt) std::this_thread::sleep_for(1ms);
        otherClose = sws_close(fleet.handles[1]);
    });
    for (int i = 0; i < Codes; ++i) {
        for (int s = 0; s < 4; ++s) fleet.scanners[s]->Run("scan " + Code(s, i));
    }
    for (int s = 2; s < 4; ++s) ExpectOwnCodes(fleet.events[s]->WaitFor(Codes), fleet.handles[s], s, Codes);
    streaming = false;
    closer.join();

    EXPECT_EQ(selfClose, SWS_OK);
    EXPECT_EQ(otherClose, SWS_OK);
    // No event after the close: scanner 0's last is the one whose handler
    // closed it; scanner 1 saw a prefix of its codes.
    std::this_thread::sleep_for(100ms);
    const auto closedItself = fleet.events[0]->Seen();
    ASSERT_EQ(closedItself.size(), static_cast<std::size_t>(CloseAt + 1));
    EXPECT_EQ(closedItself.back().data, Code(0, CloseAt));
    const auto closedFromOutside = fleet.events[1]->Seen();
    for (std::size_t i = 0; i < closedFromOutside.size(); ++i)
        EXPECT_EQ(closedFromOutside[i].data, Code(1, static_cast<int>(i)));
    // Both handles are gone; closing again says so.
    EXPECT_EQ(sws_close(fleet.handles[0]), SWS_ERROR_HANDLE);
    EXPECT_EQ(sws_close(fleet.handles[1]), SWS_ERROR_HANDLE);
}

}  // namespace
}  // namespace scanwire::testing
