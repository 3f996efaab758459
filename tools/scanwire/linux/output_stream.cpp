/*
 * Writes a text straight to the descriptor, past stdio's buffers, and loops until all bytes are
 * taken or an error ends it.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_stream.h"

namespace scanwire::tool {

bool WriteAll(Stream stream, std::string_view text, std::string& why) {
    const int fd = stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote >= 0) {
            // write() may take only part: after 4 of 10 bytes, the next turn offers the other 6.
            done += static_cast<std::size_t>(wrote);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor someone made non-blocking: wait for room.
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, -1);
        } else if (errno != EINTR) {
            // An interrupted call is simply tried again; any other error ends here, with the first
            // `done` bytes already written.
            why = std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace scanwire::tool
