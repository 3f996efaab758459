// How the HID device takes the class driver's answers: a numbered report's
// write counted one short, and the codes a read of a removed device fails
// with.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/hid/hid_device.h"
#include "platform/windows/hid/hid_sdk.h"
#include "platform/windows/hid/hid_transfer_rules.h"

namespace scanwire::platform::windows_os {
namespace {

TEST(HidTransferRulesTest, WholeReportCountedAsTheDriverCountsIt) {
    struct Case {
        std::uint8_t reportId;
        std::size_t driverCount;
        std::size_t counted;
    };
    const Case cases[] = {
        {0xFD, 63, 64},  // numbered: the class driver leaves the ID byte out
        {0xFD, 64, 64},  // a driver that counts it too
        {0x00, 64, 64},  // unnumbered: the leading 0 is counted
        {0x00, 63, 63},  // so one short is one short
        {0xFD, 62, 62},  // more than the ID byte missing
        {0xFD, 0, 0},
    };
    for (const auto& [reportId, driverCount, counted] : cases) {
        EXPECT_EQ(HidReportBytesWritten(reportId, 64, driverCount), counted)
            << "ID " << int{reportId} << ", driver count " << driverCount;
    }
    // A one-byte numbered report that the driver counts as nothing is whole.
    EXPECT_EQ(HidReportBytesWritten(0x01, 1, 0), 1u);
    EXPECT_EQ(HidReportBytesWritten(0x01, 0, 0), 0u);
}

TEST(HidTransferRulesTest, ReadsOfARemovedDeviceMeanGone) {
    // A read on a handle whose device is being deleted fails with
    // STATUS_DELETE_PENDING, reported as ERROR_ACCESS_DENIED.
    for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_DEVICE_REMOVED, ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE,
                              ERROR_BAD_COMMAND, ERROR_FILE_NOT_FOUND, ERROR_OPERATION_ABORTED}) {
        EXPECT_TRUE(HidReadErrorMeansGone(error)) << error;
    }
    for (const DWORD error : {ERROR_INVALID_PARAMETER, ERROR_INVALID_USER_BUFFER, ERROR_NOT_ENOUGH_MEMORY,
                              ERROR_NO_SYSTEM_RESOURCES, ERROR_IO_PENDING}) {
        EXPECT_FALSE(HidReadErrorMeansGone(error)) << error;
    }
}

// A device whose reads all fail with ERROR_ACCESS_DENIED, as a removed HID
// interface's do while its handle stays open: a file opened for writing only.
TEST(HidTransferRulesTest, DeviceWhoseReadIsDeniedSaysGone) {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    std::array<wchar_t, MAX_PATH + 1> path{};
    ASSERT_GT(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()), 0u);
    ASSERT_NE(::GetTempFileNameW(folder.data(), L"swh", 0, path.data()), 0u);
    os::UniqueHandle handle(::CreateFileW(path.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(handle);
    const auto device = MakeHidDevice(std::move(handle), ReportLengths{8, 8});
    ASSERT_NE(device, nullptr);
    std::array<std::uint8_t, 8> report{};
    EXPECT_EQ(device->BeginRead(report).progress, ReadProgress::Gone);
    EXPECT_EQ(device->BeginRead(report).progress, ReadProgress::Gone);
}

}  // namespace
}  // namespace scanwire::platform::windows_os
