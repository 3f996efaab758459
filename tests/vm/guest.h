// The test program as the first process of a bare virtual machine: it makes
// the machine usable (file systems, console, HID modules) and ends it with
// a status the outer script reads from qemu's exit code.
#pragma once

#include <string>
#include <vector>

namespace scanwire::vm {

// True when this process is the machine's first, so that it has to set the
// machine up and end it; false when it runs on a machine that is already up.
bool IsFirstProcess();

// Mounts devtmpfs, proc and sysfs, puts stdin, stdout and stderr on the
// console, and loads the modules in `moduleDir` that uhid needs, in order.
// Returns an error text, empty on success.
std::string PrepareMachine(const std::string& moduleDir);

// For a machine whose root is the host's, shared read-only over virtio-9p
// (mount tag "host") with a tmpfs overlay on it to write to: mounts devtmpfs,
// proc and sysfs, puts stdio on the console, loads `modules` (paths, in load
// order), makes that root the machine's and this process's (chroot) with
// /dev, /proc and /sys moved in and fresh tmpfs on /tmp, /run and /dev/shm,
// and mounts the writable share tagged "out" on `outDir` in it. Returns an
// error text, empty on success.
std::string PrepareSharedRootMachine(const std::vector<std::string>& modules, const std::string& outDir);

// Ends the machine through qemu's isa-debug-exit device; qemu exits with
// 1 when `passed`, 3 otherwise. Does not return.
[[noreturn]] void LeaveMachine(bool passed);

}  // namespace scanwire::vm
