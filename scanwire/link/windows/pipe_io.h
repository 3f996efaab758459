// What both ends of a virtual scanner's message-mode pipes share besides
// their overlapped I/O: the rest of a long message read away, a scanner's
// pipe opened, an error's text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"

namespace scanwire::link {

// After a read ended with MoreData: reads the rest of that message away with
// `operation`. Returns how many bytes it had left, or empty on failure.
std::optional<std::size_t> DiscardMessageRest(HANDLE pipe, os::OverlappedOperation& operation);

// Opens a pipe a scanner serves, overlapped, in message read mode, without
// letting the server impersonate us; waits up to `limitMs` while its one
// instance is busy, or until `wake` (if any) is signalled. No handle when
// it cannot.
os::UniqueHandle OpenScannerPipe(const std::string& name, DWORD limitMs, HANDLE wake = nullptr);

}  // namespace scanwire::link
