/*
 * Writes a text straight to descriptor 2, carrying on after short or interrupted writes and
 * dropping the rest on any other failure.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace scanwire::platform {

void WriteStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace scanwire::platform
