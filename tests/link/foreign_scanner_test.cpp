// A virtual scanner of another user is refused end to end: the host and the
// scanners run as two uids that are neither root nor each other, in forked
// children of a root test process (the library trusts root peers, so the
// host side must not be root either).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "link/linux/hello_socket.h"
#include "link/linux/scanner_directory.h"
#include "link/protocol.h"
#include "scanner_ids.h"
#include "scanwire/scanwire.h"
#include "virtual_scanner.h"

namespace scanwire::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 16> OwnSerial{'O', 'W', 'N', '-', 'S', 'C', 'A', 'N', 'N', 'E', 'R', '-', '0', '0', '0', '1'};
constexpr std::array<std::uint8_t, 16> ForeignSerial{'F', 'O', 'R', 'E', 'I', 'G', 'N', '-', 'S', 'C', 'A', 'N', '-', '0', '0', '1'};

bool BecomeUser(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// A forked child that writes lines to the parent and lives until the parent
// lets it go (closes its end of `stop`) or it returns.
class Child {
public:
    // `body` runs in the child with the write end of its output; the child
    // ends with its return value once `body` returns.
    explicit Child(std::function<int(int out, int stop)> body) {
        int out[2], stop[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            ::close(stop[1]);
            int status = 1;
            try {
                status = body(out[1], stop[0]);
            } catch (const std::exception& e) {
                Say(out[1], std::string("error: ") + e.what());
            }
            ::_exit(status);
        }
        ::close(out[1]);
        ::close(stop[0]);
        out_ = out[0];
        stop_ = stop[1];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (stop_ >= 0) ::close(stop_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (out_ >= 0) ::close(out_);
    }

    // A line for the child, which reads it from its `stop` end.
    void Tell(const std::string& line) {
        const std::string text = line + "\n";
        (void)!::write(stop_, text.data(), text.size());
    }
    // The next line the parent told, or "" once it lets go.
    static std::string Heard(int stop) {
        std::string line;
        char c;
        while (::read(stop, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }

    static void Say(int out, const std::string& line) {
        const std::string text = line + "\n";
        (void)!::write(out, text.data(), text.size());
    }
    // Waits for the child to let go; the parent closing its end ends it.
    static void WaitForStop(int stop) {
        char byte;
        while (::read(stop, &byte, 1) > 0) {
        }
    }

    // The child's next line, or "" when it ended or said nothing within 20 s.
    std::string Line() {
        std::string line;
        for (;;) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 20'000) <= 0) return line;
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n') return line;
            line.push_back(c);
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int stop_ = -1;
};

sim::VirtualScannerOptions Options(ScannerIds ids, const std::array<std::uint8_t, 16>& serial, std::string name) {
    sim::VirtualScannerOptions options;
    options.vendorId = ids.vid;
    options.productId = ids.pid;
    options.serial = serial;
    options.hooks.scannerName = std::move(name);
    return options;
}

// The foreign scanner: listens as `foreign`, so its socket's credentials
// say `foreign`, then takes on the host's uid for the rest of its life. The
// simulator refuses hosts of other users itself; a hostile scanner would
// not, and this one then serves our host too, so only the library's own
// checks stand between them. Prints its socket's path.
Child ForeignScanner(uid_t foreign, uid_t host, const sim::VirtualScannerOptions& options) {
    return Child([=](int out, int stop) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(foreign, foreign, 0) != 0 ||
            ::setresuid(foreign, foreign, 0) != 0) {
            Child::Say(out, "error: cannot become the foreign user");
            return 1;
        }
        sim::VirtualScanner scanner(options, [](const std::string&) {});
        // The saved uid 0 lets the effective uid go back to root, and root
        // may then take the host's.
        if (::setresuid(-1, 0, -1) != 0 || ::setresuid(-1, host, -1) != 0) {
            Child::Say(out, "error: cannot take on the host's uid");
            return 1;
        }
        Child::Say(out, scanner.Path());
        Child::WaitForStop(stop);
        return 0;
    });
}

Child OwnScanner(uid_t host, const sim::VirtualScannerOptions& options) {
    return Child([=](int out, int stop) {
        if (!BecomeUser(host)) {
            Child::Say(out, "error: cannot become the host's user");
            return 1;
        }
        sim::VirtualScanner scanner(options, [](const std::string&) {});
        Child::Say(out, scanner.Path());
        Child::WaitForStop(stop);
        return 0;
    });
}

// Our scanner, carrying out each command the parent tells it (unplug, plug)
// and saying "done" after each.
Child OwnScannerTakingCommands(uid_t host, const sim::VirtualScannerOptions& options) {
    return Child([=](int out, int stop) {
        if (!BecomeUser(host)) {
            Child::Say(out, "error: cannot become the host's user");
            return 1;
        }
        sim::VirtualScanner scanner(options, [](const std::string&) {});
        Child::Say(out, scanner.Path());
        for (std::string command = Child::Heard(stop); !command.empty(); command = Child::Heard(stop)) {
            const std::string error = scanner.Execute(command);
            Child::Say(out, error.empty() ? "done" : "error: " + error);
        }
        return 0;
    });
}

// The host, as `host`, keeping the scanner open: says "opened", then for
// each "look" whether the scanner answers now, and for each "await" whether
// it is back within 10 s and with which serial number.
Child HostKeepingItOpen(uid_t host, ScannerIds ids) {
    return Child([=](int out, int stop) {
        if (!BecomeUser(host) || !OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid))) {
            Child::Say(out, "error: cannot open as the host's user");
            return 1;
        }
        Child::Say(out, "opened");
        for (std::string command = Child::Heard(stop); !command.empty(); command = Child::Heard(stop)) {
            bool answers = ConnectStaus();
            for (int wait = 0; command == "await" && !answers && wait < 1000; ++wait) {
                ::usleep(10'000);
                answers = ConnectStaus();
            }
            char sn[16];
            int length = 0;
            Child::Say(out, answers && GetDeviceSn(sn, &length) ? std::string(sn, static_cast<std::size_t>(length)) : "gone");
        }
        CloseDevice();
        return 0;
    });
}

// Whether a plain client, with no checks of its own, gets a hello from the
// socket: the scanner behind it would serve us.
bool ServesAPlainClient(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool served = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd ready{fd, POLLIN, 0};
        served = ::poll(&ready, 1, 5'000) == 1 && link::ReceiveHello(fd).has_value();
    }
    ::close(fd);
    return served;
}

// The host, as `host`: how many sockets it lists, whether OpenDevice opens
// and the serial number of what it opened; with `plainProbe`, whether that
// socket would serve a client that checks nothing.
std::string HostSees(uid_t host, ScannerIds ids, const std::string& plainProbe) {
    Child child([=](int out, int) {
        if (!BecomeUser(host)) {
            Child::Say(out, "error: cannot become the host's user");
            return 1;
        }
        std::string seen = "listed " + std::to_string(link::ListScannerSockets().size());
        if (OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid))) {
            char sn[16];
            int length = 0;
            seen += ", opened ";
            seen += GetDeviceSn(sn, &length) ? std::string(sn, static_cast<std::size_t>(length)) : "(no serial)";
            CloseDevice();
        } else {
            seen += ", refused";
        }
        if (!plainProbe.empty()) seen += ServesAPlainClient(plainProbe) ? ", serves a plain client" : ", silent";
        Child::Say(out, seen);
        return 0;
    });
    return child.Line();
}

// Two uids no account has, different for every test process.
std::optional<std::pair<uid_t, uid_t>> UnusedUids() {
    for (uid_t base = 3'000'000 + static_cast<uid_t>(::getpid() % 100'000) * 2; base < 4'000'000'000u; base += 7'919'000) {
        if (::getpwuid(base) == nullptr && ::getpwuid(base + 1) == nullptr) return std::pair{base, base + 1};
    }
    return std::nullopt;
}

void MakeDirectory(const fs::path& path, uid_t owner, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Puts the foreign socket at `to`, reachable by anybody: only the library's
// checks may keep the host from it.
void MoveSocket(const fs::path& from, const fs::path& to) {
    ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to << ": " << std::strerror(errno);
    ASSERT_EQ(::chmod(to.c_str(), 0777), 0);
}

struct RemovedAtEnd {
    std::vector<fs::path> paths;
    ~RemovedAtEnd() {
        std::error_code ignored;
        for (const auto& path : paths) fs::remove_all(path, ignored);
    }
};

TEST(ForeignScanner, AnotherUsersScannerIsRefusedOursIsFound) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the host and the scanners as two other users";
    }
    const auto uids = UnusedUids();
    if (!uids) GTEST_SKIP() << "found no two unused uids";
    const auto [host, foreign] = *uids;
    const fs::path ours = link::ScannerDirectory(host);
    const fs::path theirs = link::ScannerDirectory(foreign);
    fs::remove_all(ours);
    fs::remove_all(theirs);
    // Declared before the scanners: they are gone when the directories go.
    const RemovedAtEnd cleanup{{ours, theirs}};

    const auto ids = UniqueIds();
    // Named to be listed before our own scanner, which is tried after it.
    const std::string foreignName = link::ScannerName(ids.vid, ids.pid, "0-foreign");
    Child foreignScanner = ForeignScanner(foreign, host, Options(ids, ForeignSerial, foreignName));
    const std::string made = foreignScanner.Line();
    ASSERT_EQ(made, (theirs / foreignName).string());

    // (a) The foreign user made our directory, open to us, and put its socket in it.
    MakeDirectory(ours, foreign, 0755);
    MoveSocket(made, ours / foreignName);
    EXPECT_EQ(HostSees(host, ids, ""), "listed 0, refused") << "a directory someone else made is not ours";
    {
        // Nor does a scanner of ours appear in it.
        Child planted = OwnScanner(host, Options(ids, OwnSerial, "planted"));
        EXPECT_EQ(planted.Line(), "error: " + ours.string() + " belongs to uid " + std::to_string(foreign) +
                                      ", not to uid " + std::to_string(host));
    }

    // (b) The same socket in a private directory of ours: listed, and the
    // peer check refuses what a plain client would be served.
    MoveSocket(ours / foreignName, theirs / foreignName);
    fs::remove(ours);
    MakeDirectory(ours, host, 0700);
    MoveSocket(theirs / foreignName, ours / foreignName);
    EXPECT_EQ(HostSees(host, ids, ours / foreignName), "listed 1, refused, serves a plain client");

    // Our own scanner beside it is still found, after the foreign one was tried.
    Child ownScanner = OwnScanner(host, Options(ids, OwnSerial, link::ScannerName(ids.vid, ids.pid, "1-own")));
    ASSERT_EQ(ownScanner.Line(), (ours / link::ScannerName(ids.vid, ids.pid, "1-own")).string());
    EXPECT_EQ(HostSees(host, ids, ""), "listed 2, opened OWN-SCANNER-0001");
}

// While our scanner is gone, another user's with the same IDs appears in our
// directory: the library, watching for our scanner's return, refuses it as
// OpenDevice would, and takes ours up when it is back.
TEST(ForeignScanner, AnotherUsersScannerThatAppearsWhileOursIsGoneIsNotTakenUp) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the host and the scanners as two other users";
    }
    const auto uids = UnusedUids();
    if (!uids) GTEST_SKIP() << "found no two unused uids";
    const auto [host, foreign] = *uids;
    const fs::path ours = link::ScannerDirectory(host);
    const fs::path theirs = link::ScannerDirectory(foreign);
    fs::remove_all(ours);
    fs::remove_all(theirs);
    const RemovedAtEnd cleanup{{ours, theirs}};
    MakeDirectory(ours, host, 0700);

    const auto ids = UniqueIds();
    const std::string ownName = link::ScannerName(ids.vid, ids.pid, "1-own");
    Child ownScanner = OwnScannerTakingCommands(host, Options(ids, OwnSerial, ownName));
    ASSERT_EQ(ownScanner.Line(), (ours / ownName).string());
    Child hostSide = HostKeepingItOpen(host, ids);
    ASSERT_EQ(hostSide.Line(), "opened");
    ownScanner.Tell("unplug");
    ASSERT_EQ(ownScanner.Line(), "done");

    // Named to be tried before ours; moved in whole, as a socket appears.
    const std::string foreignName = link::ScannerName(ids.vid, ids.pid, "0-foreign");
    Child foreignScanner = ForeignScanner(foreign, host, Options(ids, ForeignSerial, foreignName));
    ASSERT_EQ(foreignScanner.Line(), (theirs / foreignName).string());
    MoveSocket(theirs / foreignName, ours / foreignName);
    ::sleep(2);  // past the second in which a scanner listed but refused is tried again
    hostSide.Tell("look");
    EXPECT_EQ(hostSide.Line(), "gone");

    ownScanner.Tell("plug");
    ASSERT_EQ(ownScanner.Line(), "done");
    hostSide.Tell("await");
    EXPECT_EQ(hostSide.Line(), "OWN-SCANNER-0001");
}

}  // namespace
}  // namespace scanwire::testing
