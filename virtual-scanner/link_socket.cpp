#include "link_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/linux/virtual_link.h"

namespace scanwire::sim {

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

void EnsurePrivateDirectory(const std::string& directory) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT) Fail("cannot inspect " + directory, errno);
        // EEXIST: someone made it between our lstat and mkdir; the checks
        // below judge whatever is there now.
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + directory, errno);
        if (::lstat(directory.c_str(), &info) != 0) Fail("cannot inspect " + directory, errno);
    }
    if (S_ISLNK(info.st_mode)) throw std::runtime_error(directory + " is a symbolic link, not a directory");
    if (!S_ISDIR(info.st_mode)) throw std::runtime_error(directory + " is not a directory");
    if (info.st_uid != ::geteuid()) {
        throw std::runtime_error(directory + " belongs to uid " + std::to_string(info.st_uid) + ", not to uid " +
                                 std::to_string(::geteuid()));
    }
    if ((info.st_mode & 077) != 0) {
        throw std::runtime_error(directory + " has mode " + Octal(info.st_mode) +
                                 "; it must give the group and others no access");
    }
}

Listener Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path " + path + " is too long (" + std::to_string(path.size()) +
                                 " bytes, at most " + std::to_string(sizeof address.sun_path - 1) + ")");
    }
    if (path.find('\0') != std::string::npos) throw std::runtime_error("socket path contains a NUL byte");
    std::memcpy(address.sun_path, path.data(), path.size());

    // Non-blocking so that a caller who gave up between poll and accept
    // cannot stall the I/O thread.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) Fail("cannot create socket", errno);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail("cannot remove leftover " + path, errno);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Fail("cannot bind " + path, errno);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) Fail("cannot inspect " + path, errno);
    if (::listen(fd.get(), 8) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        Fail("cannot listen on " + path, error);
    }
    return Listener{std::move(fd), info.st_dev, info.st_ino};
}

void RemoveSocketFile(const std::string& path, const Listener& listener) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && info.st_dev == listener.device && info.st_ino == listener.inode) {
        ::unlink(path.c_str());
    }
}

bool PeerAllowed(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid() || peer.uid == 0;
}

bool SendHello(int connection, std::span<const std::uint8_t> descriptor, int channelEnd) {
    std::vector<std::uint8_t> packet(virtual_link::HelloMagic.begin(), virtual_link::HelloMagic.end());
    packet.insert(packet.end(), descriptor.begin(), descriptor.end());
    iovec data{packet.data(), packet.size()};

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &channelEnd, sizeof(int));

    const ssize_t sent = ::sendmsg(connection, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(packet.size());
}

}  // namespace scanwire::sim
