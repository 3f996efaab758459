// Finding the scanner among the present HID interfaces and preparing its
// session for the worker threads.
#pragma once

#include <memory>

#include "core/device_session.h"
#include "platform/platform.h"

namespace scanwire {

// Opens the first matching interface among indices 0..127 that opens and has
// both scan-data input reports and command output reports; when none has,
// the first matching one that opens. One that does not open is skipped; the
// search ends at a first one that opens with lengths that cannot be read or
// are too long, which the open then refuses.
std::unique_ptr<platform::Device> FindDevice(const platform::InterfaceList& interfaces, int vid, int pid);

// Discovery, opening, drain of stale input, and the session's events,
// buffers and semaphore. Empty when no scanner with these IDs opens, when it
// is refused, or when a resource is; nothing is then held.
std::unique_ptr<DeviceSession> PrepareSession(const platform::InterfaceList& interfaces, int vid, int pid);

}  // namespace scanwire
