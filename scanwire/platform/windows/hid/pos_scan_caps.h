// A standard point-of-sale scanner's scanned-data report as the Windows HID
// parser places it. The class driver gives no report descriptor, only its
// parsed form, which tells usages but not where their bits sit: each part
// is found by having the parser write it into a blank report.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "platform/windows/hid/hid_sdk.h"

namespace scanwire::platform::windows_os {

// The same layout descriptor::FindPosScanLayout gives from a descriptor;
// empty when the interface's top-level collection is no Bar Code Scanner
// with Decoded Data bytes in a Scanned Data Report.
std::optional<PosScanLayout> FindPosScanLayout(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps);

}  // namespace scanwire::platform::windows_os
