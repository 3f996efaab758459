// What a new simulator does with the socket files it finds in its
// directory: a dead simulator's goes, a live one's and every file that is
// not a socket of ours stay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "bare_host.h"
#include "link/linux/scanner_directory.h"
#include "link/protocol.h"
#include "scanner_ids.h"
#include "virtual_test_scanner.h"

namespace scanwire::testing {
namespace {

using os::UniqueFd;

// A socket bound at path; listening or not; closed at once for a dead one.
UniqueFd BoundSocket(const std::string& path, bool listening) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) {
        EXPECT_EQ(::listen(fd.get(), 1), 0);
    }
    return fd;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Names no other test process uses, sorted beside the scanners they mimic.
std::string LeftoverPath(const std::string& what) {
    const auto ids = UniqueIds();
    return link::ScannerDirectory(::geteuid()) + "/" + link::ScannerName(ids.vid, ids.pid, "leftover-" + what);
}

TEST(StaleSockets, ANewScannerRemovesWhatADeadOneLeftAndNothingElse) {
    link::EnsurePrivateDirectory(link::ScannerDirectory(::geteuid()));
    const struct {
        const char* name;
        std::function<UniqueFd(const std::string&)> leave;  // what stays open while the scanner starts
        bool removed;
    } cases[] = {
        {"a dead simulator's socket", [](const std::string& p) { BoundSocket(p, false); return UniqueFd{}; }, true},
        {"a live simulator's socket", [](const std::string& p) { return BoundSocket(p, true); }, false},
        {"a socket bound and not yet listening", [](const std::string& p) { return BoundSocket(p, false); }, false},
        {"a regular file", [](const std::string& p) { return UniqueFd(::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); },
         false},
        {"a dead socket of another user's",
         [](const std::string& p) {
             BoundSocket(p, false);
             // Only root can give a file away; for others this case is a dead socket of theirs.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
             return UniqueFd{};
         },
         ::geteuid() != 0},
    };
    std::vector<UniqueFd> open;
    for (const auto& c : cases) {
        ::unlink(LeftoverPath(c.name).c_str());
        open.push_back(c.leave(LeftoverPath(c.name)));
        ASSERT_TRUE(PathExists(LeftoverPath(c.name))) << c.name;
    }

    VirtualTestScanner scanner(UniqueIds());
    ASSERT_EQ(scanner.events().Next(), "ready " + scanner.scanner().Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathExists(LeftoverPath(c.name)), !c.removed);
        ::unlink(LeftoverPath(c.name).c_str());
    }
}

// At the scanner's own path: a dead simulator's socket makes way, a live
// one's does not.
TEST(StaleSockets, OwnPathIsTakenOverOnlyFromADeadSimulator) {
    link::EnsurePrivateDirectory(link::ScannerDirectory(::geteuid()));
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "dead");
        const auto ids = UniqueIds();
        sim::VirtualScannerOptions options;
        options.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "own");
        const std::string path = link::ScannerDirectory(::geteuid()) + "/" + options.hooks.scannerName;
        ::unlink(path.c_str());
        UniqueFd previous = BoundSocket(path, true);
        if (!live) previous.Reset();

        if (live) {
            try {
                VirtualTestScanner scanner(ids, options);
                ADD_FAILURE() << "took a live scanner's path";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("is taken"), std::string::npos) << e.what();
            }
            EXPECT_TRUE(PathExists(path));
            ::unlink(path.c_str());
        } else {
            VirtualTestScanner scanner(ids, options);
            ASSERT_EQ(scanner.events().Next(), "ready " + path);
            BareHost host = OpenBareHost(path);
            EXPECT_TRUE(host.output);
            EXPECT_EQ(scanner.events().Next(), "opened");
        }
    }
}

}  // namespace
}  // namespace scanwire::testing
