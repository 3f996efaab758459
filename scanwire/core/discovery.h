// Finding the scanner among the present HID interfaces and preparing it for
// the worker threads.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace scanwire {

inline constexpr int InterfaceSearchLimit = 128;

// True when the path text carries the IDs as VID_XXXX&PID_XXXX or as
// vid_xxxx&pid_xxxx (compared exactly; mixed case does not match).
bool PathMatchesIds(std::string_view path, int vid, int pid);

// Opens the first matching interface among indices 0..127 that opens; a
// matching one that does not open is skipped.
std::unique_ptr<platform::Device> FindDevice(const platform::InterfaceList& interfaces, int vid,
                                             int pid);

enum class PrepareResult {
    Refused,   // nothing found or opened, or the device was refused; nothing held
    Failed,    // failed after resources were taken; the caller closes
    Prepared,  // device open, drained, buffers and semaphore ready
};

// Allocates the message ring and the reassembly buffer and sets their
// counters for a fresh open; false when memory is short.
bool AllocatePipelineBuffers();

// Discovery, opening, drain of stale input, pipeline buffers and the
// semaphore, for a library with no device open.
PrepareResult FindAndPrepareDevice(int vid, int pid);

}  // namespace scanwire
