#include "stale_sockets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

namespace scanwire::sim {

namespace {

struct SocketFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<SocketFile> OurSocket(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return SocketFile{path, info.st_dev, info.st_ino};
}

// The paths that sockets of this network namespace are bound to, from the
// kernel's table (the path ends each line); nullopt when it cannot be read.
// Reading it, unlike connecting, leaves a live simulator undisturbed: it
// sees no host come and go.
std::optional<std::set<std::string>> BoundSocketPaths() {
    std::ifstream table("/proc/net/unix");
    if (!table) return std::nullopt;
    std::set<std::string> paths;
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        const auto path = line.find(" /");
        if (path != std::string::npos) paths.insert(line.substr(path + 1));
    }
    return paths;
}

}  // namespace

void RemoveStaleSockets(const std::string& directory) {
    // The files first, the table after: a socket bound after the table was
    // read is then a file that was not listed, never one taken for dead.
    std::vector<SocketFile> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (auto socket = OurSocket(entry.path().string())) sockets.push_back(std::move(*socket));
    }
    if (sockets.empty()) return;
    const auto bound = BoundSocketPaths();
    if (!bound) return;
    for (const SocketFile& socket : sockets) {
        if (bound->contains(socket.path)) continue;
        // Binding that path again needs a new file: the same file is still dead.
        const auto now = OurSocket(socket.path);
        if (now && now->device == socket.device && now->inode == socket.inode) ::unlink(socket.path.c_str());
    }
}

}  // namespace scanwire::sim
