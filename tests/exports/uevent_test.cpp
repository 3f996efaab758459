// The kernel's uevents while a scanner is gone, sent by the test itself in
// a network namespace of its own so that no other program hears them (and
// as a user of its own, whose scanner directory nobody else uses): the
// ones that cannot be a hidraw node's arrival wake nobody, and the ones that
// are no arrival of ours do not use up the retries of a scanner not yet open.
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hand_made_scanner.h"
#include "isolation.h"
#include "link/protocol.h"
#include "os/linux/unique_fd.h"
#include "process_probe.h"
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"
#include "unplug_steps.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::testing {
namespace {

using Clock = std::chrono::steady_clock;

// "ACTION@DEVPATH", then the fields, each ended by a zero byte, as the kernel
// writes them.
std::string Uevent(const std::string& action, const std::string& devpath, const std::string& subsystem,
                   const std::vector<std::string>& more = {}) {
    std::string message = action + "@" + devpath + '\0' + "ACTION=" + action + '\0' + "DEVPATH=" + devpath + '\0' +
                          "SUBSYSTEM=" + subsystem + '\0';
    for (const auto& field : more) message += field + '\0';
    return message;
}

// Sends to the kernel's uevent group of the calling thread's namespace.
class UeventSender {
public:
    UeventSender() : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT)) {}

    bool Send(const std::string& message) {
        sockaddr_nl group{};
        group.nl_family = AF_NETLINK;
        group.nl_groups = 1;
        // Sending to the group takes the administrator's right: a thread
        // acting as a user of its own is root again for the send alone.
        const uid_t acting = ::geteuid();
        if (acting != 0) ::syscall(SYS_setresuid, -1, 0, -1);
        const bool sent =
            ::sendto(socket_.get(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                     sizeof group) == static_cast<ssize_t>(message.size());
        if (acting != 0) ::syscall(SYS_setresuid, -1, acting, -1);
        return sent;
    }

private:
    os::UniqueFd socket_;
};

// What a busy machine sends while a scanner is away: none of it a hidraw
// node's arrival.
std::vector<std::string> UnrelatedUevents() {
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    return {
        Uevent("bind", usb, "usb", {"DEVTYPE=usb_device"}),
        Uevent("bind", usb + "/1-2:1.0/0003:F5CA:5C01.0007", "hid"),
        Uevent("change", "/devices/virtual/misc/uhid", "misc"),
        Uevent("add", "/devices/virtual/net/veth7", "net", {"INTERFACE=veth7"}),
        Uevent("add", usb + "/1-2:1.0/0003:F5CA:5C01.0007/input/input31", "input"),
        Uevent("remove", usb + "/1-2:1.0/0003:F5CA:5C01.0007/hidraw/hidraw3", "hidraw", {"DEVNAME=hidraw3"}),
    };
}

class UeventTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

// Every uevent on the kernel's group woke the reader of a gone scanner.
TEST_F(UeventTest, GoneScannerIsWokenByNoUeventThatCannotBeItsArrival) {
    const auto refused = RunInNetworkNamespaceAsUserOfItsOwn([] {
        TestScanner scanner(UniqueIds());
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback(CollectMessage);
        UnplugAndSettle(scanner);
        UeventSender sender;
        const auto uevents = UnrelatedUevents();
        HidrawAddsSeen othersNodes;  // the kernel's, which reach every namespace
        const auto before = LibraryWakeUps();
        ASSERT_TRUE(before);
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(sender.Send(uevents[static_cast<std::size_t>(i) % uevents.size()]));
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(200ms);
        // The spoofed ones are not counted: the filter drops them.
        EXPECT_LT(*LibraryWakeUps() - *before, LibraryWakeUpMargin + 2 * othersNodes.Count())
            << "for 200 unrelated uevents";
        scanner.Run("plug");
        EXPECT_TRUE(WaitUntilBack(3s));
    });
    if (refused) GTEST_SKIP() << *refused;
}

// The kernel's bind uevents come right after a node's add, and a process's
// look like the kernel's; a retry counted for each used all five up at once.
TEST_F(UeventTest, UeventsThatAreNoArrivalOfOursUseUpNoRetries) {
    const auto refused = RunInNetworkNamespaceAsUserOfItsOwn([] {
        const auto ids = UniqueIds();
        TestScanner scanner(ids);
        ASSERT_TRUE(OpenDeviceOf(scanner));
        SetCallback(CollectMessage);
        UnplugAndSettle(scanner);

        const auto appeared = Clock::now();
        HandMadeScanner late(link::ScannerName(ids.vid, ids.pid, "late"));
        UeventSender sender;
        const std::string devpath = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:F5CA:5C01.0009";
        std::vector<std::string> uevents = UnrelatedUevents();
        // Through the kernel's filter, refused here: not sent by the kernel.
        uevents.push_back(Uevent("add", devpath + "/hidraw/hidraw9", "hidraw", {"DEVNAME=hidraw9"}));
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(sender.Send(uevents[static_cast<std::size_t>(i) % uevents.size()]));
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(400ms - (Clock::now() - appeared));
        late.Serve(wire::BuildScannerDescriptor(64, 64), {HexBytes(ScanReport("late", 0))}, 100ms);
        ASSERT_TRUE(WaitForCollected(1, 3s)) << "given up before it listened";
        EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"late", 0}}));
    });
    if (refused) GTEST_SKIP() << *refused;
}

}  // namespace
}  // namespace scanwire::testing
