// A HID interface's strings as hid.dll gives them to a handle opened for
// neither reading nor writing, which the system grants even for devices it
// holds itself; whether this user may open it for both. The report
// descriptor is given only to an open handle.
#include "platform/windows/hid/hid_interfaces.h"

#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "platform/windows/hid/hid_sdk.h"
#include "platform/windows/raw_input/keyboard_collection.h"

namespace scanwire::platform::windows_os {

namespace {

using StringQuery = BOOLEAN(__stdcall*)(HANDLE, PVOID, ULONG);

std::string HidString(HANDLE handle, StringQuery query) {
    wchar_t text[128] = {};
    if (!query(handle, text, sizeof text - sizeof(wchar_t))) return {};
    return os::Narrow(text);
}

}  // namespace

InterfaceDetails DescribeHidInterface(const HidInterface& hid) {
    InterfaceDetails details;
    const std::wstring& path = hid.devicePath;
    os::UniqueHandle both(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    // A keyboard, which no one opens for both, is read through Raw Input.
    details.mayOpen = both || windows_os::IsKeyboardCollection(path);
    os::UniqueHandle query(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!query) return details;
    details.manufacturer = HidString(query.get(), HidD_GetManufacturerString);
    details.product = HidString(query.get(), HidD_GetProductString);
    details.serial = HidString(query.get(), HidD_GetSerialNumberString);
    return details;
}

}  // namespace scanwire::platform::windows_os
