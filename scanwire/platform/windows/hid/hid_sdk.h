// The Windows HID and device-setup headers. mingw-w64's hidsdi.h and
// hidpi.h declare their C functions without extern "C", so C++ would look
// for mangled names in hid.dll; wrapping them here keeps the linkage right
// with both mingw-w64 and the Windows SDK (whose headers nest it harmlessly).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <memory>
#include <type_traits>

namespace scanwire::platform::windows_os {

struct PreparsedDataFreer {
    using pointer = PHIDP_PREPARSED_DATA;
    void operator()(PHIDP_PREPARSED_DATA data) const { ::HidD_FreePreparsedData(data); }
};
// The HID parser's data of a device, as HidD_GetPreparsedData gives it.
using PreparsedData = std::unique_ptr<std::remove_pointer_t<PHIDP_PREPARSED_DATA>, PreparsedDataFreer>;

}  // namespace scanwire::platform::windows_os
