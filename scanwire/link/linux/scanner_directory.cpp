#include "link/linux/scanner_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace scanwire::link {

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

std::string ScannerDirectory(uid_t uid) { return "/tmp/scanwire-" + std::to_string(uid); }

bool IsPrivateDirectory(const struct stat& info, uid_t uid) {
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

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

std::vector<std::string> ListScannerSockets() {
    const std::string directory = ScannerDirectory(::geteuid());
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0 || !IsPrivateDirectory(info, ::geteuid())) return {};

    std::vector<std::string> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_socket(error)) sockets.push_back(entry.path().string());
    }
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

}  // namespace scanwire::link
