#include "platform/linux/virtual/scanner_arrivals.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "diagnostics/log.h"
#include "link/linux/scanner_directory.h"
#include "platform/linux/virtual/link_devices.h"

namespace scanwire::platform::linux_os {

namespace {

constexpr std::uint32_t SocketsAppearing = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr std::uint32_t DirectoryGoing = IN_DELETE_SELF | IN_MOVE_SELF;
// Only while the directory is away: every entry made in the parent wakes it.
constexpr std::uint32_t NameAppearing = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

ScannerArrivals::ScannerArrivals()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), directory_(link::ScannerDirectory(::geteuid())) {
    const auto slash = directory_.rfind('/');
    parent_ = slash == 0 ? "/" : directory_.substr(0, slash);
    name_ = directory_.substr(slash + 1);
    if (!inotify_ || !WatchDirectory()) inotify_.Reset();
}

bool ScannerArrivals::WatchDirectory() {
    struct stat info {};
    if (::lstat(directory_.c_str(), &info) != 0 || !link::IsPrivateDirectory(info, ::geteuid())) return false;
    directoryWatch_ = ::inotify_add_watch(inotify_.get(), directory_.c_str(), SocketsAppearing | DirectoryGoing);
    if (directoryWatch_ < 0) return false;
    if (parentWatch_ >= 0) ::inotify_rm_watch(inotify_.get(), parentWatch_);
    parentWatch_ = -1;
    return true;
}

bool ScannerArrivals::AwaitDirectory() {
    if (directoryWatch_ >= 0) ::inotify_rm_watch(inotify_.get(), directoryWatch_);  // moved away: not ours now
    directoryWatch_ = -1;
    if (parentWatch_ < 0) {
        parentWatch_ = ::inotify_add_watch(inotify_.get(), parent_.c_str(), NameAppearing);
        // Neither watch left: nothing will tell of the directory's return.
        if (parentWatch_ < 0)
            SCANWIRE_LOG_ERROR("receive: cannot watch %s for the scanner directory's return: %s", parent_.c_str(),
                               std::strerror(errno));
    }
    // Made again before the parent was watched: no notice will tell.
    return WatchDirectory();
}

std::vector<ListedInterface> ScannerArrivals::TakeArrived() {
    std::vector<ListedInterface> arrived;
    bool listAll = false;
    alignas(inotify_event) char notices[4096];
    for (;;) {
        const ssize_t length = ::read(inotify_.get(), notices, sizeof notices);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event notice;
            std::memcpy(&notice, notices + at, sizeof notice);
            // The name is zero-padded to its length.
            const char* name = notices + at + sizeof notice;
            at += static_cast<ssize_t>(sizeof notice + notice.len);
            if (notice.mask & IN_Q_OVERFLOW) {
                listAll = true;
                if (directoryWatch_ < 0) WatchDirectory();
            } else if (notice.wd == directoryWatch_ && (notice.mask & (DirectoryGoing | IN_IGNORED))) {
                listAll |= AwaitDirectory();
            } else if (notice.wd == parentWatch_ && parentWatch_ >= 0) {
                if (notice.len > 0 && std::string_view(name) == name_) listAll |= WatchDirectory();
            } else if (notice.wd == directoryWatch_ && notice.len > 0) {
                arrived.push_back(ListedVirtualScanner(directory_ + "/" + name));
            }
        }
    }
    if (listAll) return ListVirtualScanners();
    return arrived;
}

}  // namespace scanwire::platform::linux_os
