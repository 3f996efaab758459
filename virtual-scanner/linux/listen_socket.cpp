/*
 * Binds a listening Unix socket file and later removes it. Listen records the device and inode of
 * the file it made, and RemoveSocketFile unlinks only a file that still matches them.
 */
#include "listen_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>


namespace scanwire::sim {

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

Listener Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, as the terminating NUL needs the last byte: with Linux's
    // 108-byte sun_path, 107 is the longest path.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path " + path + " is too long (" + std::to_string(path.size()) +
                                 " bytes, at most " + std::to_string(sizeof address.sun_path - 1) + ")");
    }
    // A leading NUL would name an abstract socket with no file, and a later one would cut the path
    // short.
    if (path.find('\0') != std::string::npos) throw std::runtime_error("socket path contains a NUL byte");
    std::memcpy(address.sun_path, path.data(), path.size());

    // Non-blocking so that a caller who gave up between poll and accept
    // cannot stall the I/O thread.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) Fail("cannot create socket", errno);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EADDRINUSE) throw std::runtime_error(path + " is taken: by a live scanner, or not a socket of ours");
        Fail("cannot bind " + path, errno);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) Fail("cannot inspect " + path, errno);
    if (::listen(fd.get(), 8) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(path.c_str());
        Fail("cannot listen on " + path, error);
    }
    return Listener{std::move(fd), info.st_dev, info.st_ino};
}

void RemoveSocketFile(const std::string& path, const Listener& listener) {
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to our socket does not pass for the file we
    // bound.
    if (::lstat(path.c_str(), &info) == 0 && info.st_dev == listener.device && info.st_ino == listener.inode) {
        ::unlink(path.c_str());
    }
}

}  // namespace scanwire::sim
