// The library's fixed sizes and time limits.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scanwire/scanwire.h"

namespace scanwire {

// The longest report the library takes is platform::MaxReportBytes; the
// input reports it asks the system to keep are link::QueuedReports.
inline constexpr int DataAreaBytes = 65536;
inline constexpr int SlotCount = 4096;
inline constexpr int MaxMessageLength = SCANWIRE_MAX_MESSAGE_LENGTH;
// A message that would reach it is cut: the buffer holds the longest one and
// the fragment that overflows it is dropped.
inline constexpr int ReassemblyBytes = MaxMessageLength + 1;
inline constexpr int InterfaceSearchLimit = 128;

inline constexpr platform::Milliseconds ThreadStartLimit{5000};
// The drain of held input ends at its first gap, and at its limit however
// busy the scanner is: what comes later is scanned now.
inline constexpr platform::Milliseconds DrainLimit{100};
inline constexpr platform::Milliseconds DrainGapLimit{10};
inline constexpr platform::Milliseconds OutputReportLimit{100};
inline constexpr platform::Milliseconds SnAnswerLimit{500};

inline constexpr int DefaultReceiveTimeOutMs = SCANWIRE_DEFAULT_RECEIVE_TIMEOUT_MS;
inline constexpr int MinReceiveTimeOutMs = SCANWIRE_MIN_RECEIVE_TIMEOUT_MS;
inline constexpr int MaxReceiveTimeOutMs = SCANWIRE_MAX_RECEIVE_TIMEOUT_MS;

}  // namespace scanwire
