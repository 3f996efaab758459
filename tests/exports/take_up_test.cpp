// Taking a gone scanner up again on Linux, against what the simulator never
// does: its directory going and coming back, a socket that listens late
// among unrelated notices, silent sockets of the same IDs, a scanner with no
// input report, and empty records on the link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hand_made_scanner.h"
#include "isolation.h"
#include "link/linux/scanner_directory.h"
#include "link/protocol.h"
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string OurDirectory() { return link::ScannerDirectory(::geteuid()); }

Packet OurDescriptor() { return wire::BuildScannerDescriptor(64, 64); }

class TakeUpTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

// The watch was placed on the directory's inode once: one made again under
// the same name was never looked at, and the scanner never taken up.
TEST_F(TakeUpTest, ScannerIsTakenUpAfterItsDirectoryWentAndCameBack) {
    const struct Case {
        const char* name;
        bool movedAway;  // else removed
    } cases[] = {{"removed", false}, {"moved away", true}};
    const auto refused = RunAsUserOfItsOwn([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string directory = OurDirectory(), away = directory + ".away";
            {
                TestScanner scanner(UniqueIds());
                ASSERT_TRUE(OpenDeviceOf(scanner));
                SetCallback(CollectMessage);
                UnplugAndSettle(scanner);
                ASSERT_EQ(c.movedAway ? std::rename(directory.c_str(), away.c_str()) : ::rmdir(directory.c_str()), 0);
                std::this_thread::sleep_for(50ms);
                scanner.Run("plug");  // makes the directory again
                EXPECT_TRUE(WaitUntilBack(3s));
                CloseDevice();
            }
            ::rmdir(away.c_str());
        }
        ::rmdir(OurDirectory().c_str());
    });
    if (refused) GTEST_SKIP() << *refused;
}

// A socket that listens only later is retried by its own clock; entries
// that appear meanwhile beside it neither use the retries up nor put them
// off.
void RetryIsDueByItsOwnClockWhateverElseAppears() {
    const auto ids = UniqueIds();
    TestScanner scanner(ids);
    ASSERT_TRUE(OpenDeviceOf(scanner));
    SetCallback(CollectMessage);
    UnplugAndSettle(scanner);

    const auto appeared = Clock::now();
    HandMadeScanner late(link::ScannerName(ids.vid, ids.pid, "late"));
    std::atomic<bool> stop{false};
    std::thread unrelated([&] {
        // A notice every 20 ms, for longer than all the retries take.
        for (int i = 0; !stop && Clock::now() - appeared < 1500ms; ++i) {
            const std::string path =
                OurDirectory() + "/unrelated-" + std::to_string(::getpid()) + "-" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
            ::unlink(path.c_str());
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(400ms);
    late.Serve(OurDescriptor(), {HexBytes(ScanReport("late", 0))}, 100ms);
    const bool delivered = WaitForCollected(1, 3s);
    const auto took = Clock::now() - appeared;
    stop = true;
    unrelated.join();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"late", 0}}));
    // Its retries come by 1.05 s after it appeared; put off by each notice
    // they would wait for the notices to stop, at 1.5 s.
    EXPECT_LT(took, 1300ms);
}

TEST_F(TakeUpTest, RetryIsDueByItsOwnClockWhateverElseAppears) {
    RunWhereNoOtherScannerAppears(RetryIsDueByItsOwnClockWhateverElseAppears);
}

// Sockets of the same IDs that accept and never greet: the close does not
// wait out their hellos, nor the scanner's return their silence.
TEST_F(TakeUpTest, SilentSocketsOfTheSameIdsHoldUpNeitherTheCloseNorTheReturn) {
    const auto ids = UniqueIds();
    {
        sim::VirtualScannerOptions named;
        named.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "2-real");
        TestScanner scanner(ids, named);
        ASSERT_TRUE(OpenDeviceOf(scanner));
        std::vector<std::unique_ptr<HandMadeScanner>> silent;
        for (int i = 0; i < 6; ++i) {
            silent.push_back(std::make_unique<HandMadeScanner>(
                link::ScannerName(ids.vid, ids.pid, "1-silent-" + std::to_string(i))));
            silent.back()->ListenSilently();
        }
        scanner.Run("unplug");
        ASSERT_TRUE(scanner.events().WaitFor("closed", 5s));
        std::this_thread::sleep_for(20ms);  // the reader is trying them by now
        const auto start = Clock::now();
        EXPECT_TRUE(CloseDevice());
        // Each hello would have been waited for, 500 ms each.
        EXPECT_LT(Clock::now() - start, 200ms);
    }
    {
        sim::VirtualScannerOptions named;
        named.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "2-real");
        TestScanner scanner(ids, named);
        ASSERT_TRUE(OpenDeviceOf(scanner));
        HandMadeScanner silent(link::ScannerName(ids.vid, ids.pid, "1-silent"));  // listed first
        silent.ListenSilently();
        UnplugAndSettle(scanner);
        const auto plugged = Clock::now();
        scanner.Run("plug");
        ASSERT_TRUE(WaitUntilBack(3s));
        // The silent one was waited for 500 ms before the real one was tried.
        EXPECT_LT(Clock::now() - plugged, link::HelloLimit - 50ms);
    }
}

// Its reads would fail at once, for ever: the reader woke two hundred times
// a second for nothing.
TEST_F(TakeUpTest, ScannerWithoutAnInputReportIsRefused) {
    const auto ids = UniqueIds();
    HandMadeScanner mute(link::ScannerName(ids.vid, ids.pid, "mute"));
    // A vendor collection with one output report of 63 bytes and nothing else.
    mute.Serve({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0xFD, 0x09, 0x02, 0x15,
                0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x91, 0x02, 0xC0},
               {});
    EXPECT_FALSE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
}

// On SOCK_SEQPACKET an empty record reads as the end of the stream does; it
// cut the message in progress and lost everything behind it.
TEST_F(TakeUpTest, EmptyRecordOnTheLinkIsIgnored) {
    const auto ids = UniqueIds();
    HandMadeScanner scanner(link::ScannerName(ids.vid, ids.pid, "empty-records"));
    scanner.Serve(
        OurDescriptor(),
        {HexBytes(ScanReport("first ", 1)), {}, HexBytes(ScanReport("half", 0)), {}, HexBytes(ScanReport("second", 0))},
        300ms);
    ASSERT_TRUE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
    SetCallback(CollectMessage);
    ASSERT_TRUE(WaitForCollected(2, 3s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"first half", 0}, {"second", 0}}));
}

}  // namespace
}  // namespace scanwire::testing
