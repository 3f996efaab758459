#include "platform/windows/hid/hid_interfaces.h"

#include <memory>
#include <type_traits>

#include "diagnostics/log.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "platform/windows/hid/hid_device.h"
#include "platform/windows/hid/hid_sdk.h"
#include "platform/windows/raw_input/keyboard_collection.h"
#include "platform/windows/raw_input/raw_keyboard_device.h"

namespace scanwire::platform::windows_os {

namespace {

// Lets a `unique_ptr` own the set, so that it is released on each way out of the listing.
struct DeviceInfoSetCloser {
    using pointer = HDEVINFO;
    void operator()(HDEVINFO set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceInfoSetCloser>;

// The interface's device path; empty when the system will not give it.
std::wstring DevicePathOf(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData) {
    // The first call passes no buffer and is expected to fail; it serves only to learn the size in
    // bytes.
    DWORD required = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    // DWORD elements keep the detail structure aligned.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    // The size was rounded up to whole DWORDs: 90 bytes need (90 + 3) / 4 = 23 of them, which is
    // 92 bytes.
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // The size of the fixed structure, not of the buffer; the call refuses any other value.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr, nullptr)) {
        SCANWIRE_LOG_ERROR("open: a HID interface's path could not be read: Windows error %lu",
                           static_cast<unsigned long>(::GetLastError()));
        return {};
    }
    return detail->DevicePath;
}

// The IDs hid.dll gives a handle opened for neither reading nor writing,
// for a path that does not carry them (a Bluetooth device's); empty when it
// gives none.
std::optional<wire::DeviceIds> IdsFromAttributes(const std::wstring& devicePath) {
    const os::UniqueHandle query(
        ::CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!query || !::HidD_GetAttributes(query.get(), &attributes)) return std::nullopt;
    return wire::DeviceIds{attributes.VendorID, attributes.ProductID};
}

}  // namespace

ListedInterface ListedHid(std::string pathText) {
    auto ids = wire::IdsInPath(pathText);
    if (!ids) ids = IdsFromAttributes(os::Widen(pathText));
    return {std::move(pathText), InterfaceKind::Hid, ids};
}

std::vector<HidInterface> ListHidInterfaces() {
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    const HDEVINFO found = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (found == INVALID_HANDLE_VALUE) {
        SCANWIRE_LOG_ERROR("open: the HID interfaces could not be listed: Windows error %lu",
                           static_cast<unsigned long>(::GetLastError()));
        return {};
    }
    const DeviceInfoSet set(found);

    std::vector<HidInterface> interfaces;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidClass, index, &interfaceData)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_NO_MORE_ITEMS) {
                SCANWIRE_LOG_ERROR("open: listing the HID interfaces stopped at %lu: Windows error %lu",
                                   static_cast<unsigned long>(index), static_cast<unsigned long>(error));
            }
            break;
        }
        auto devicePath = DevicePathOf(set.get(), interfaceData);
        if (devicePath.empty()) continue;
        auto listed = ListedHid(os::Narrow(devicePath));
        interfaces.push_back({std::move(devicePath), std::move(listed.path), listed.ids});
    }
    return interfaces;
}

namespace {

OpenFault FaultOfOpen(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OpenFault::NotFound;
    case ERROR_ACCESS_DENIED:
        return OpenFault::NoAccess;
    case ERROR_SHARING_VIOLATION:
        return OpenFault::Busy;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
        return OpenFault::Gone;
    default:
        return OpenFault::SystemRefused;
    }
}

}  // namespace

OpenResult OpenHidInterface(const HidInterface& hid) {
    // Windows keeps keyboards for itself; Raw Input tells their keys.
    if (IsKeyboardCollection(hid.devicePath)) return OpenRawInputKeyboard(hid.devicePath, hid.pathText);
    os::UniqueHandle handle(::CreateFileW(hid.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        std::string detail = hid.pathText + ": Windows error " + std::to_string(error);
        if (error == ERROR_ACCESS_DENIED) detail += ": the system keeps it for itself (a keyboard or mouse?)";
        return {FaultOfOpen(error), std::move(detail)};
    }
    auto device = MakeHidDevice(std::move(handle));
    if (!device) {
        return {OpenFault::SystemRefused,
                hid.pathText + ": the system refused an event: Windows error " + std::to_string(::GetLastError())};
    }
    return {std::move(device)};
}

}  // namespace scanwire::platform::windows_os
