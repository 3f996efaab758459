#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hid_access.h"

namespace scanwire::tool {

// A hidraw node's path text is the node's path and its IDs: "/dev/hidrawN#vid_xxxx&pid_xxxx".
std::string HidShownPath(const std::string& pathText) { return pathText.substr(0, pathText.find('#')); }

std::string HidRefusal(const std::string& shownPath) {
    const int fd = ::open(shownPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return "it opened only on a second try";
    }
    const int error = errno;
    std::string reason = std::strerror(error);
    if (error == EACCES || error == EPERM) {
        reason += " (a udev rule grants access: 70-scanwire.rules with its IDs in /etc/udev/rules.d/)";
    }
    return reason;
}

}  // namespace scanwire::tool
