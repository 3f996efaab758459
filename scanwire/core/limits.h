// The library's fixed sizes and time limits.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace scanwire {

inline constexpr int MaxReportLength = static_cast<int>(platform::MaxReportBytes);
inline constexpr int InputQueueReports = 512;
inline constexpr int DataAreaBytes = 65536;
inline constexpr int SlotCount = 4096;
inline constexpr int ReassemblyBytes = 4096;
inline constexpr int MaxMessageLength = ReassemblyBytes - 1;
inline constexpr int InterfaceSearchLimit = 128;

inline constexpr platform::Milliseconds ThreadStartLimit{5000};
inline constexpr platform::Milliseconds DrainReadLimit{100};
inline constexpr platform::Milliseconds OutputReportLimit{100};
inline constexpr platform::Milliseconds SnAnswerLimit{500};

inline constexpr int DefaultReceiveTimeOutMs = 100;
inline constexpr int MinReceiveTimeOutMs = 50;
inline constexpr int MaxReceiveTimeOutMs = 5000;

}  // namespace scanwire
