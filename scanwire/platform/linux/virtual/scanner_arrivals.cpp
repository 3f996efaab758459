/*
 * Turns inotify notices on the user's scanner directory into the paths of entries that appeared.
 * The constructor sets the watch; a caller can then poll Descriptor and drain the notices with
 * TakeArrived.
 */
#include "platform/linux/virtual/scanner_arrivals.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "link/linux/scanner_directory.h"

namespace scanwire::platform::linux_os {

ScannerArrivals::ScannerArrivals()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), directory_(link::ScannerDirectory(::geteuid())) {
    // The last two flags make the watch itself refuse a symbolic link or a non-directory, even one
    // put there after the lstat below.
    constexpr std::uint32_t SocketsAppearing = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;
    struct stat info {};
    if (!inotify_ || ::lstat(directory_.c_str(), &info) != 0 || !link::IsPrivateDirectory(info, ::geteuid()) ||
        ::inotify_add_watch(inotify_.get(), directory_.c_str(), SocketsAppearing) < 0) {
        inotify_.Reset();
    }
}

std::vector<std::string> ScannerArrivals::TakeArrived() {
    std::vector<std::string> arrived;
    alignas(inotify_event) char notices[4096];
    for (;;) {
        const ssize_t length = ::read(inotify_.get(), notices, sizeof notices);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return arrived;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event notice;
            std::memcpy(&notice, notices + at, sizeof notice);
            if (notice.mask & IN_Q_OVERFLOW) {
                // The listing replaces what was gathered so far; a notice read after it may add a
                // path the listing already holds.
                arrived = link::ListScannerSockets();
            } else if (notice.len > 0) {
                // The name is zero-padded to its length.
                arrived.push_back(directory_ + "/" + (notices + at + sizeof notice));
            }
            // Records vary in size: the fixed part is followed by len bytes of padded name, and
            // both are stepped over.
            at += static_cast<ssize_t>(sizeof notice + notice.len);
        }
    }
}

}  // namespace scanwire::platform::linux_os
