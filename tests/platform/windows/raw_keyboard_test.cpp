// Keyboards through Raw Input, on the keyboard Wine presents in every
// booted prefix (vid_845e&pid_0002): the process's one registration, the
// device's reads and its removal, the close. No key is typed here (the
// typing test does that on a display); elsewhere the device tests skip.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/windows/wide_text.h"
#include "platform/platform.h"
#include "platform/windows/raw_input/keyboard_collection.h"
#include "platform/windows/raw_input/raw_keyboard_listener.h"
#include "scanwire/scanwire.h"
#include "wine_hid_devices.h"

namespace scanwire::platform::windows_os {
namespace {

using namespace std::chrono_literals;

std::vector<RAWINPUTDEVICE> Registrations() {
    UINT count = 0;
    ::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> registered(count);
    if (count > 0) ::GetRegisteredRawInputDevices(registered.data(), &count, sizeof(RAWINPUTDEVICE));
    return registered;
}

TEST(KeyboardCollectionTest, DeviceOfAPathIgnoresItsClassPrefixAndCase) {
    const std::wstring device = L"hid#vid_845e&pid_0002#0&0000&0&0";
    for (const wchar_t* path : {L"\\\\?\\hid#vid_845e&pid_0002#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                                L"\\\\?\\HID#VID_845E&PID_0002#0&0000&0&0#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}",
                                L"\\??\\HID#VID_845E&PID_0002#0&0000&0&0#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}"}) {
        EXPECT_EQ(DeviceOfInterfacePath(path), device) << os::Narrow(path);
    }
    // Another collection of the same device is another device.
    EXPECT_NE(DeviceOfInterfacePath(L"\\\\?\\HID#VID_845E&PID_0002&Col02#0&0000&0&1#{884b96c3-56ef}"), device);
}

// One registration for the process, whichever lease holds it; removed, and
// the thread gone, with the last.
TEST(RawKeyboardListenerTest, RegisteredWhileLeasedAndRemovedWithTheLastLease) {
    ASSERT_TRUE(Registrations().empty());
    {
        auto first = RawKeyboardListener::Take();
        ASSERT_TRUE(first);
        auto second = RawKeyboardListener::Take();
        ASSERT_TRUE(second);
        EXPECT_EQ(first->Window(), second->Window());
        const auto registered = Registrations();
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].usUsagePage, KeyboardCollectionPage);
        EXPECT_EQ(registered[0].usUsage, KeyboardCollectionUsage);
        EXPECT_EQ(registered[0].dwFlags & (RIDEV_INPUTSINK | RIDEV_DEVNOTIFY),
                  static_cast<DWORD>(RIDEV_INPUTSINK | RIDEV_DEVNOTIFY));
        EXPECT_EQ(registered[0].hwndTarget, first->Window());
        wchar_t className[64] = {};
        ::GetClassNameW(first->Window(), className, 64);
        EXPECT_EQ(std::wstring(className), L"scanwire-raw-keyboards");
        first.reset();
        EXPECT_EQ(Registrations().size(), 1u);
    }
    EXPECT_TRUE(Registrations().empty());

    // Started and stopped over and over, as opens and closes do, it never hangs.
    auto cycles = std::async(std::launch::async, [] {
        for (int i = 0; i < 20; ++i) {
            if (!RawKeyboardListener::Take()) return false;
        }
        return true;
    });
    ASSERT_EQ(cycles.wait_for(30s), std::future_status::ready) << "a listener never stopped";
    EXPECT_TRUE(cycles.get());
    EXPECT_TRUE(Registrations().empty());
}

// A host that reads keyboards through Raw Input itself has its
// registration back once the library's listener stops.
TEST(RawKeyboardListenerTest, TheHostsOwnRegistrationComesBack) {
    const HWND hosts = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hosts, nullptr);
    const RAWINPUTDEVICE own{KeyboardCollectionPage, KeyboardCollectionUsage, 0, hosts};
    ASSERT_TRUE(::RegisterRawInputDevices(&own, 1, sizeof own));
    {
        const auto lease = RawKeyboardListener::Take();
        ASSERT_TRUE(lease);
        const auto registered = Registrations();
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].hwndTarget, lease->Window());
    }
    const auto registered = Registrations();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].hwndTarget, hosts);
    EXPECT_EQ(registered[0].dwFlags, 0u);
    const RAWINPUTDEVICE none{KeyboardCollectionPage, KeyboardCollectionUsage, RIDEV_REMOVE, nullptr};
    EXPECT_TRUE(::RegisterRawInputDevices(&none, 1, sizeof none));
    ::DestroyWindow(hosts);
}

// One the host makes while the listener runs is the host's: the listener's
// stop leaves it as it is.
TEST(RawKeyboardListenerTest, ARegistrationMadeWhileItListensStaysAtItsStop) {
    const HWND hosts = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hosts, nullptr);
    {
        const auto lease = RawKeyboardListener::Take();
        ASSERT_TRUE(lease);
        const RAWINPUTDEVICE own{KeyboardCollectionPage, KeyboardCollectionUsage, 0, hosts};
        ASSERT_TRUE(::RegisterRawInputDevices(&own, 1, sizeof own));
    }
    const auto registered = Registrations();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].hwndTarget, hosts);
    const RAWINPUTDEVICE none{KeyboardCollectionPage, KeyboardCollectionUsage, RIDEV_REMOVE, nullptr};
    EXPECT_TRUE(::RegisterRawInputDevices(&none, 1, sizeof none));
    ::DestroyWindow(hosts);
}

class RawKeyboardDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        interfaces_ = InterfaceList::Take();
        ASSERT_NE(interfaces_, nullptr);
        index_ = IndexOfWineDevice(*interfaces_, WineKeyboard);
        if (!index_) GTEST_SKIP() << "no vid_845e keyboard: not a booted Wine prefix";
        wake_ = Event::Create();
        ASSERT_TRUE(wake_);
    }

    std::unique_ptr<InterfaceList> interfaces_;
    std::optional<int> index_;
    std::optional<Event> wake_;
    std::array<std::uint8_t, MaxReportBytes> report_{};
};

TEST_F(RawKeyboardDeviceTest, TheHidInterfaceFindsItsRawInputKeyboard) {
    const auto keyboardPath = interfaces_->PathAt(*index_);
    ASSERT_TRUE(keyboardPath);
    EXPECT_NE(FindRawKeyboard(os::Widen(*keyboardPath)), nullptr) << *keyboardPath;
    // A mouse is no keyboard, though Raw Input lists it.
    if (const auto mouse = IndexOfWineDevice(*interfaces_, WineMouse)) {
        EXPECT_EQ(FindRawKeyboard(os::Widen(*interfaces_->PathAt(*mouse))), nullptr);
    }
}

TEST_F(RawKeyboardDeviceTest, ReadsWaitForKeysUntilWokenAndWritesFail) {
    const auto device = interfaces_->Open(*index_).device;
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->DiscardHeldInput());
    ASSERT_EQ(device->BeginRead(report_).progress, ReadProgress::Queued);
    EXPECT_EQ(device->WaitRead(*wake_, 100ms).progress, ReadProgress::Queued);
    wake_->Set();
    EXPECT_EQ(device->WaitRead(*wake_, std::nullopt).progress, ReadProgress::Queued);
    device->CancelRead();
    EXPECT_EQ(device->WaitRead(*wake_, 0ms).progress, ReadProgress::Failed);  // nothing outstanding

    auto finished = Event::Create();
    ASSERT_TRUE(finished);
    const std::array<std::uint8_t, 2> command{0, 1};
    EXPECT_EQ(device->BeginWrite(command, *finished).progress, WriteProgress::Failed);
    EXPECT_EQ(device->WaitWrite(*finished, 0ms).progress, WriteProgress::Failed);
}

// Wine's keyboard cannot be unplugged: the removal notice Windows sends is
// sent to the listener's window as the system would send it, and handled
// when SendMessage returns.
TEST_F(RawKeyboardDeviceTest, RemovalMakesReadsGoneAndNothingReachesAClosedDevice) {
    const auto path = interfaces_->PathAt(*index_);
    ASSERT_TRUE(path);
    const HANDLE raw = FindRawKeyboard(os::Widen(*path));
    ASSERT_NE(raw, nullptr);
    auto lease = RawKeyboardListener::Take();
    ASSERT_TRUE(lease);

    auto device = interfaces_->Open(*index_).device;
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->BeginRead(report_).progress, ReadProgress::Queued);
    ::SendMessageW(lease->Window(), WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, reinterpret_cast<LPARAM>(raw));
    EXPECT_EQ(device->WaitRead(*wake_, 0ms).progress, ReadProgress::Gone);
    EXPECT_EQ(device->BeginRead(report_).progress, ReadProgress::Gone);

    // Closed, it is told nothing more: a notice for it now would reach freed memory.
    device.reset();
    ::SendMessageW(lease->Window(), WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, reinterpret_cast<LPARAM>(raw));
    auto other = interfaces_->Open(*index_).device;
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->BeginRead(report_).progress, ReadProgress::Queued);
    ::SendMessageW(lease->Window(), WM_INPUT_DEVICE_CHANGE, GIDC_ARRIVAL, reinterpret_cast<LPARAM>(raw));
    EXPECT_EQ(other->WaitRead(*wake_, 0ms).progress, ReadProgress::Queued);  // an arrival is no removal
}

TEST_F(RawKeyboardDeviceTest, ExportsReadItAsAKeyboardAndCloseWithoutAHang) {
    ASSERT_TRUE(OpenDevice(WineVendor, WineKeyboard));
    EXPECT_TRUE(ConnectStaus());
    static const char command[] = "any bytes";
    EXPECT_FALSE(WriteUsb(command, sizeof command - 1));
    char serial[64] = {};
    int serialLength = sizeof serial;
    EXPECT_FALSE(GetDeviceSn(serial, &serialLength));
    // The reader registers with its first read, just after the open.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Registrations().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Registrations().size(), 1u);
    auto closed = std::async(std::launch::async, [] { return CloseDevice(); });
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready) << "CloseDevice hangs";
    EXPECT_TRUE(closed.get());
    EXPECT_TRUE(Registrations().empty());
}

}  // namespace
}  // namespace scanwire::platform::windows_os
