// Every status a test can provoke, provoked once, each with its own text and
// a reason for sws_last_failure; and the list, which shows the virtual
// scanners as such with the protocol each speaks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "api_host.h"
#include "scanner_ids.h"
#include "test_scanner.h"

namespace scanwire::testing {
namespace {

// This scanner speaks HID POS and so has no command channel, which is what makes writes and serial
// number requests to it fail with SWS_ERROR_NO_COMMAND_CHANNEL. It is no keyboard either, so a
// layout for it is refused with SWS_ERROR_NOT_KEYBOARD.
sim::VirtualScannerOptions PointOfSale() {
    sim::VirtualScannerOptions options;
    options.protocol = sim::ScannerProtocol::HidPos;
    options.symbology = "]E0";
    return options;
}

// Each test starts with three scanners open: one that answers, one without a command channel and
// one already unplugged whose handle is still open. The events objects are the handlers' contexts,
// so the handles must be closed before the members are destroyed; TearDown does that.
class StatusCodes : public ::testing::Test {
protected:
    void SetUp() override {
        kitHandle = OpenOrFail(kit.ids().vid, kit.ids().pid, kitEvents);
        posHandle = OpenOrFail(pos.ids().vid, pos.ids().pid, posEvents);
        goneHandle = OpenOrFail(gone.ids().vid, gone.ids().pid, goneEvents);
        gone.Run("unplug");
        // The unplug reaches the library some time after the command, so the first event is
        // awaited here. Without it a test could call on goneHandle while the scanner still counts
        // as present, and not get SWS_ERROR_GONE.
        ASSERT_EQ(goneEvents.WaitFor(1).size(), 1u);
    }
    void TearDown() override {
        // The results are ignored because some tests close a handle themselves, and a second close
        // then answers SWS_ERROR_HANDLE.
        sws_close(kitHandle);
        sws_close(posHandle);
        sws_close(goneHandle);
    }

    TestScanner kit{UniqueIds(0)};
    TestScanner pos{UniqueIds(1), PointOfSale()};
    TestScanner gone{UniqueIds(2)};
    EventsOf kitEvents, posEvents, goneEvents;
    sws_scanner kitHandle = 0, posHandle = 0, goneHandle = 0;
};

// One row of the table: the call is kept as a function, so nothing is provoked until the loop runs
// it, and `what` names the row when it fails.
struct Provoked {
    const char* what;
    sws_status expected;
    std::function<sws_status()> call;
};

TEST_F(StatusCodes, EachCodeATestCanProvoke) {
    char sn[SWS_SERIAL_NUMBER_LENGTH];
    // Shared by the rows whose open must fail; it is still 0 after the loop only if none of them
    // stored a handle.
    sws_scanner none = 0;
    const ScannerIds absent = UniqueIds(3);  // no scanner has them
    // The rows run in this order on the same scanners, so a row that changes how a scanner behaves
    // has to put it back before it returns.
    const std::vector<Provoked> table = {
        {"open with IDs out of range", SWS_ERROR_ARGUMENT,
         [&] { return sws_open_ids(-1, 2, EventsOf::Handler, &kitEvents, &none); }},
        {"open with no handler", SWS_ERROR_ARGUMENT, [&] { return sws_open_ids(1, 2, nullptr, nullptr, &none); }},
        {"open a path with no IDs", SWS_ERROR_ARGUMENT,
         [&] { return sws_open_path("no-ids", EventsOf::Handler, &kitEvents, &none); }},
        {"a time-out below the least", SWS_ERROR_ARGUMENT, [&] { return sws_set_receive_timeout(kitHandle, 10); }},
        {"write NULL data", SWS_ERROR_ARGUMENT, [&] { return sws_write(kitHandle, nullptr, 3); }},
        {"list into NULL", SWS_ERROR_ARGUMENT, [&] { return sws_list(nullptr); }},
        {"a handle never opened", SWS_ERROR_HANDLE, [&] { return sws_connected(0x7fffffff); }},
        {"open IDs nothing carries", SWS_ERROR_NOT_FOUND,
         [&] {
             return sws_open_ids(static_cast<int>(absent.vid), static_cast<int>(absent.pid), EventsOf::Handler,
                                 &kitEvents, &none);
         }},
        {"open a path not attached", SWS_ERROR_NOT_FOUND,
         [&] { return sws_open_path("vid_0001&pid_0002.nowhere", EventsOf::Handler, &kitEvents, &none); }},
        {"write to a point-of-sale scanner", SWS_ERROR_NO_COMMAND_CHANNEL,
         [&] { return sws_write(posHandle, "hi", 2); }},
        {"serial number of a point-of-sale scanner", SWS_ERROR_NO_COMMAND_CHANNEL,
         [&] { return sws_serial_number(posHandle, sn); }},
        {"write to a gone scanner", SWS_ERROR_GONE, [&] { return sws_write(goneHandle, "hi", 2); }},
        {"serial number of a gone scanner", SWS_ERROR_GONE, [&] { return sws_serial_number(goneHandle, sn); }},
        {"a scanner that does not answer", SWS_ERROR_TIMED_OUT,
         [&] {
             // With its answers off, the scanner leaves the request to run into the library's time
             // limit. The status is held in a local so that answers can be turned on again before
             // returning.
             kit.Run("answer none");
             const sws_status status = sws_serial_number(kitHandle, sn);
             kit.Run("answer normal");
             return status;
         }},
        {"a keyboard layout for a point-of-sale scanner", SWS_ERROR_NOT_KEYBOARD,
         [&] { return sws_set_keyboard_layout(posHandle, "de"); }},
        {"a keyboard layout for a kit scanner, gone", SWS_ERROR_NOT_KEYBOARD,
         [&] { return sws_set_keyboard_layout(goneHandle, "de"); }},
        {"a NULL keyboard layout", SWS_ERROR_ARGUMENT, [&] { return sws_set_keyboard_layout(kitHandle, nullptr); }},
        {"a keyboard layout for a handle never opened", SWS_ERROR_HANDLE,
         [&] { return sws_set_keyboard_layout(0x7fffffff, "us"); }},
        {"a scanner that takes no report", SWS_ERROR_TIMED_OUT,
         [&] {
             // Reports must be taken again afterwards, because the successful writes below the
             // table use this same scanner.
             kit.Run("writes stall");
             const sws_status status = sws_write(kitHandle, "hi", 2);
             kit.Run("writes ok");
             return status;
         }},
    };
    // A set keeps equal texts once, so its size tells whether two codes share a text.
    std::set<std::string> texts;
    for (const auto& row : table) {
        EXPECT_EQ(row.call(), row.expected) << row.what << ": " << sws_last_failure();
        EXPECT_STRNE(sws_last_failure(), "") << row.what;
        texts.insert(sws_status_text(row.expected));
    }
    EXPECT_EQ(none, 0u);
    // The reason names what was looked for.
    EXPECT_EQ(
        sws_open_ids(static_cast<int>(absent.vid), static_cast<int>(absent.pid), EventsOf::Handler, &kitEvents, &none),
        SWS_ERROR_NOT_FOUND);
    // Four hex digits each, padded with zeros: IDs 0x12ab and 0x0003 give "vid_12ab&pid_0003", 17
    // characters and the terminator, well within 32.
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", absent.vid, absent.pid);
    EXPECT_NE(std::string(sws_last_failure()).find(ids), std::string::npos) << sws_last_failure();
    // A success leaves the reason of the last failure, as errno does.
    EXPECT_EQ(sws_write(kitHandle, "hi", 2), SWS_OK);
    EXPECT_STRNE(sws_last_failure(), "");
    // Nothing to send is sent, with or without a buffer.
    EXPECT_EQ(sws_write(kitHandle, nullptr, 0), SWS_OK);
    EXPECT_EQ(sws_write(kitHandle, "", 0), SWS_OK);

    // Every code has a text of its own.
    for (int code = SWS_OK; code <= SWS_ERROR_UNKNOWN_LAYOUT; ++code)
        texts.insert(sws_status_text(static_cast<sws_status>(code)));
    // Codes count up from 0, so a last code of 4 would need five different texts; one shared text
    // makes the set smaller and fails here. A code added after SWS_ERROR_UNKNOWN_LAYOUT needs the
    // bound moved, both here and in the loop.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(SWS_ERROR_UNKNOWN_LAYOUT + 1));
    EXPECT_STREQ(sws_status_text(static_cast<sws_status>(99)), "unknown status");
    EXPECT_STREQ(sws_status_text(SWS_ERROR_NO_COMMAND_CHANNEL), "no command channel");
}

TEST_F(StatusCodes, ACallWaitingInAScannerClosedMeanwhileSaysClosed) {
    // Set before the thread starts, so that its request stays waiting until the close ends it.
    kit.Run("answer none");
    std::atomic<int> status{-1};
    std::thread waiting([&] {
        char sn[SWS_SERIAL_NUMBER_LENGTH];
        status = sws_serial_number(kitHandle, sn);
    });
    // Gives the thread time to get into its call. If the close came first, the call would find no
    // such handle and return SWS_ERROR_HANDLE instead of SWS_ERROR_CLOSED.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sws_close(kitHandle), SWS_OK);
    waiting.join();
    EXPECT_EQ(status, SWS_ERROR_CLOSED);
    // And the handle is no more.
    EXPECT_EQ(sws_write(kitHandle, "hi", 2), SWS_ERROR_HANDLE);
    EXPECT_EQ(sws_close(kitHandle), SWS_ERROR_HANDLE);
}

TEST_F(StatusCodes, AHandlerMayNotAskItsOwnScannerNorCloseAnother) {
    // -1 marks a call not made yet; the handler stores the results on another thread, hence the
    // atomics.
    std::atomic<int> ownSerial{-1};
    std::atomic<int> ownConnected{-1};
    std::atomic<int> closeOther{-1};
    std::atomic<int> otherWrite{-1};
    const sws_scanner self = kitHandle;
    const sws_scanner other = posHandle;
    kitEvents.Also([&](const SeenEvent&) {
        char sn[SWS_SERIAL_NUMBER_LENGTH];
        ownSerial = sws_serial_number(self, sn);
        ownConnected = sws_connected(self);
        closeOther = sws_close(other);
        // Another scanner's calls are fine.
        otherWrite = sws_write(other, "hi", 2);
    });
    kit.Run("scan ask");
    ASSERT_EQ(kitEvents.WaitFor(1).size(), 1u);
    // WaitFor can return before the handler has made its calls, since an event is kept first and
    // passed on afterwards. otherWrite is stored last, so once it changes the other three are
    // there too; the wait is at most 500 times 10 ms, 5 s.
    for (int i = 0; i < 500 && otherWrite == -1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ownSerial, SWS_ERROR_IN_HANDLER);
    EXPECT_EQ(ownConnected, SWS_ERROR_IN_HANDLER);
    EXPECT_EQ(closeOther, SWS_ERROR_IN_HANDLER);
    // This is the point-of-sale scanner's ordinary answer to a write, so the call was not refused
    // for coming from a handler.
    EXPECT_EQ(otherWrite, SWS_ERROR_NO_COMMAND_CHANNEL);
    // The other stays open.
    pos.Run("scan still open");
    EXPECT_EQ(posEvents.WaitFor(1).size(), 1u);
}

TEST_F(StatusCodes, TheListShowsTheVirtualScannersWithTheirProtocol) {
    // A virtual scanner serves one host at a time: an open one answers no
    // one else, and is listed without its protocol.
    ASSERT_EQ(sws_close(kitHandle), SWS_OK);
    ASSERT_EQ(sws_close(posHandle), SWS_OK);
    sws_device_list* list = nullptr;
    ASSERT_EQ(sws_list(&list), SWS_OK) << sws_last_failure();
    // Counted rather than flagged, so a scanner listed twice fails as well as one left out. Other
    // devices may be in the list; they are only checked for non-null strings.
    int foundKit = 0;
    int foundPos = 0;
    std::string kitPath;
    for (std::size_t i = 0; i < sws_list_count(list); ++i) {
        const sws_device_info* info = sws_list_at(list, i);
        ASSERT_NE(info, nullptr);
        EXPECT_NE(info->manufacturer, nullptr);
        EXPECT_NE(info->serial, nullptr);
        if (info->vid == kit.ids().vid && info->pid == kit.ids().pid) {
            ++foundKit;
            EXPECT_EQ(info->protocol, SWS_PROTOCOL_KIT);
            EXPECT_EQ(info->is_virtual, 1);
            EXPECT_EQ(info->may_open, 1);
            // Copied into a string because the path is used after the list is freed.
            kitPath = info->path;
        }
        if (info->vid == pos.ids().vid && info->pid == pos.ids().pid) {
            ++foundPos;
            EXPECT_EQ(info->protocol, SWS_PROTOCOL_HID_POS);
        }
    }
    // An index just past the end gives null, also for an empty list.
    EXPECT_EQ(sws_list_at(list, sws_list_count(list)), nullptr);
    sws_list_free(list);
    EXPECT_EQ(foundKit, 1);
    EXPECT_EQ(foundPos, 1);

    // A path from the list opens that scanner.
    EventsOf byPath;
    sws_scanner opened = 0;
    ASSERT_EQ(sws_open_path(kitPath.c_str(), EventsOf::Handler, &byPath, &opened), SWS_OK) << sws_last_failure();
    kit.Run("scan by path");
    const auto seen = byPath.WaitFor(1);
    // Closed before its events' keeper goes.
    EXPECT_EQ(sws_close(opened), SWS_OK);
    // Checked only after the close: a failed ASSERT returns at once and would destroy byPath while
    // the scanner still had it as its context.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, "by path");
    EXPECT_EQ(seen[0].scanner, opened);
}

}  // namespace
}  // namespace scanwire::testing
