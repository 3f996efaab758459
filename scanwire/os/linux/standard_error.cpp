#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "os/standard_error.h"

namespace scanwire::os {

namespace {

// True when standard error has room now. A pipe whose reader has gone is
// not written to at all: the write would raise SIGPIPE in the host.
bool TakesTextNow() {
    pollfd error{STDERR_FILENO, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&error, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && (error.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (error.revents & POLLOUT) != 0;
}

}  // namespace

// Room for one byte means room for a whole line: a pipe takes up to PIPE_BUF
// bytes in one piece once it has a free page, and a terminal with room at
// all has more than a line's worth.
bool TryWriteStandardError(std::string_view text) {
    while (!text.empty()) {
        if (!TakesTextNow()) return false;
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void FlushStandardError() {
    // Nothing is held: every line went out at once or was counted as dropped.
}

}  // namespace scanwire::os
