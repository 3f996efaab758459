#include "platform/windows/raw_input/keyboard_collection.h"

#include <algorithm>
#include <cwctype>

#include "os/windows/unique_handle.h"
#include "platform/windows/hid/hid_sdk.h"

namespace scanwire::platform::windows_os {

bool IsKeyboardCollection(const std::wstring& devicePath) {
    const os::UniqueHandle query(
        ::CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!query) return false;
    PHIDP_PREPARSED_DATA raw = nullptr;
    if (!::HidD_GetPreparsedData(query.get(), &raw)) return false;
    const PreparsedData preparsed(raw);
    HIDP_CAPS caps{};
    if (::HidP_GetCaps(preparsed.get(), &caps) != HIDP_STATUS_SUCCESS) return false;
    return caps.UsagePage == KeyboardCollectionPage && caps.Usage == KeyboardCollectionUsage;
}

std::wstring DeviceOfInterfacePath(std::wstring_view path) {
    // Older systems began Raw Input's names with \??\ where SetupAPI's have \\?\.
    for (const std::wstring_view prefix : {L"\\\\?\\", L"\\??\\"}) {
        if (path.starts_with(prefix)) {
            path.remove_prefix(prefix.size());
            break;
        }
    }
    const auto classStart = path.rfind(L"#{");
    std::wstring device(classStart == std::wstring_view::npos ? path : path.substr(0, classStart));
    std::transform(device.begin(), device.end(), device.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return device;
}

}  // namespace scanwire::platform::windows_os
