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
