// The Windows HID backend against the HID devices Wine presents in every
// booted prefix: a mouse (vid_845e&pid_0001) and a keyboard
// (vid_845e&pid_0002), neither with an output report and neither sending
// input unless asked to. Elsewhere (real Windows, an unbooted prefix) the
// tests skip.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/windows/hid/hid_arrivals.h"
#include "platform/windows/hid/hid_device.h"
#include "platform/windows/hid/hid_interfaces.h"
#include "platform/windows/hid/hid_sdk.h"
#include "scanwire/scanwire.h"
#include "wine_hid_devices.h"
#include "wire/device_ids.h"

namespace scanwire::platform::windows_os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct WineDevice {
    const char* name;
    int product;
    // Report ID byte included: what the HID parser declares, or for a
    // keyboard, read through Raw Input, the boot report made of its keys.
    std::uint16_t inputLength;
    bool keyboard;
};

constexpr std::array WineDevices{
    WineDevice{"mouse", 0x0001, 2, false},
    WineDevice{"keyboard", 0x0002, 9, true},
};

class WineHidTest : public ::testing::TestWithParam<WineDevice> {
protected:
    void SetUp() override {
        interfaces_ = InterfaceList::Take();
        ASSERT_NE(interfaces_, nullptr);
        index_ = IndexOfWineDevice(*interfaces_, GetParam().product);
        if (!index_) GTEST_SKIP() << "no vid_845e HID devices: not a booted Wine prefix";
    }

    std::unique_ptr<Device> Open() const { return interfaces_->Open(*index_).device; }

    std::unique_ptr<InterfaceList> interfaces_;
    std::optional<int> index_;
};

TEST_P(WineHidTest, ListedWithItsIdsInThePathText) {
    const auto path = interfaces_->PathAt(*index_);
    ASSERT_TRUE(path);
    const auto ids = wire::FormatDeviceIds(WineVendor, GetParam().product);
    EXPECT_NE(path->find(ids.data()), std::string::npos) << *path;
    EXPECT_TRUE(path->starts_with("\\\\?\\hid#")) << *path;

    // The same order on every listing, each interface once.
    const auto again = InterfaceList::Take();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(IndexOfWineDevice(*again, GetParam().product), index_);
    EXPECT_EQ(again->PathAt(*index_), path);
}

TEST_P(WineHidTest, OpensWithTheLengthsItReads) {
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    const auto lengths = device->ReadReportLengths();
    ASSERT_TRUE(lengths);
    EXPECT_EQ(lengths->input, GetParam().inputLength);
    EXPECT_EQ(lengths->output, 0);
    EXPECT_EQ(device->ReadPosScanLayout(), std::nullopt);  // neither is a point-of-sale scanner
    EXPECT_EQ(device->ReadKeyboardLayout().has_value(), GetParam().keyboard);
}

TEST_P(WineHidTest, InputQueueReachesTheDriver) {
    const auto hids = ListHidInterfaces();
    ASSERT_GT(hids.size(), static_cast<std::size_t>(*index_));
    const auto& hid = hids[static_cast<std::size_t>(*index_)];
    os::UniqueHandle handle(::CreateFileW(hid.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr));
    ASSERT_TRUE(handle);
    // The queue belongs to the open file, which a duplicate handle shares.
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), handle.get(), ::GetCurrentProcess(), &duplicate, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    const os::UniqueHandle observer(duplicate);
    const auto device = MakeHidDevice(std::move(handle));
    ASSERT_NE(device, nullptr);

    for (const int reports : {7, 512}) {
        device->SetInputQueue(reports);
        ULONG kept = 0;
        ASSERT_TRUE(::HidD_GetNumInputBuffers(observer.get(), &kept));
        EXPECT_EQ(kept, static_cast<ULONG>(reports));
    }
}

TEST_P(WineHidTest, ReadWithNothingSentStaysQueuedUntilCancelled) {
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    auto wake = Event::Create();
    ASSERT_TRUE(wake);
    std::array<std::uint8_t, MaxReportBytes> report{};

    // As the library drains at open: one read, a limit, then a cancel; the
    // wait lasts its limit.
    ASSERT_EQ(device->BeginRead(report).progress, ReadProgress::Queued);
    const auto start = Clock::now();
    EXPECT_EQ(device->WaitRead(*wake, 100ms).progress, ReadProgress::Queued);
    EXPECT_GE(Clock::now() - start, 90ms);
    device->CancelRead();

    // A wake-up ends the wait and leaves the read outstanding.
    ASSERT_EQ(device->BeginRead(report).progress, ReadProgress::Queued);
    wake->Set();
    EXPECT_EQ(device->WaitRead(*wake, std::nullopt).progress, ReadProgress::Queued);

    // Cancelled from another thread than the one that started it, as a
    // device closed from the host's thread is; the device reads on after.
    auto cancelled = std::async(std::launch::async, [&] { device->CancelRead(); });
    ASSERT_EQ(cancelled.wait_for(10s), std::future_status::ready) << "the read was never cancelled";
    wake->Reset();
    EXPECT_EQ(device->BeginRead(report).progress, ReadProgress::Queued);
    EXPECT_EQ(device->WaitRead(*wake, 0ms).progress, ReadProgress::Queued);
    // Closing with a read outstanding cancels it first.
}

TEST_P(WineHidTest, WriteFailsAtOnceWithoutAnOutputReport) {
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    auto finished = Event::Create();
    ASSERT_TRUE(finished);
    const std::array<std::uint8_t, 8> report{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(device->BeginWrite(report, *finished).progress, WriteProgress::Failed);
    EXPECT_EQ(device->WaitWrite(*finished, 0ms).progress, WriteProgress::Failed);
    device->CancelWrite();
}

TEST_P(WineHidTest, ExportsOpenWriteAndClose) {
    ASSERT_TRUE(OpenDevice(WineVendor, GetParam().product));
    static const char command[] = "any bytes";
    EXPECT_FALSE(WriteUsb(command, sizeof command - 1));
    // The reader waits on a read that never completes; closing cancels it.
    auto closed = std::async(std::launch::async, [] { return CloseDevice(); });
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready) << "CloseDevice hangs on the pending read";
    EXPECT_TRUE(closed.get());
}

INSTANTIATE_TEST_SUITE_P(Wine, WineHidTest, ::testing::ValuesIn(WineDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// A watch for HID interfaces that appear is registered, through the
// configuration manager or, where it lacks CM_Register_Notification (Wine
// 8), the older device notices, and tells nothing while nothing appears.
TEST(HidArrivalsTest, RegisteredAndQuietWhileNothingAppears) {
    HidArrivals arrivals;
    ASSERT_NE(arrivals.Event(), nullptr);
    EXPECT_EQ(::WaitForSingleObject(arrivals.Event(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(arrivals.TakeArrived().empty());
}

TEST(WindowsHidExportsTest, OpenRefusesIdsNoInterfaceCarries) {
    for (const auto& [vid, pid] : {std::pair{WineVendor, 0x0003}, std::pair{0x0001, 0x0001}}) {
        EXPECT_FALSE(OpenDevice(vid, pid)) << std::hex << vid << ":" << pid;
    }
}

}  // namespace
}  // namespace scanwire::platform::windows_os
