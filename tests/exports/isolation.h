// Running a test's steps where they disturb nobody else on the machine and
// nobody disturbs them: on a thread of their own that acts as a user of its
// own (a scanner directory of its own, which no other program's scanners
// come and go in, and which it may remove), or that lives in a network
// namespace of its own (the uevents it sends reach no other program).
// Credentials and namespaces are the calling thread's: the library's
// threads, started from it, inherit them. Both need root; each says why it
// cannot run otherwise. A simulator in a namespace of its own takes every
// socket bound outside it for a dead one's and removes it: run there as a
// user of its own too.
#pragma once

#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "link/linux/scanner_directory.h"
#include "os/linux/unique_fd.h"
#include "platform/linux/hidraw/hidraw_arrivals.h"

namespace scanwire::testing {

// Empty when the steps ran; otherwise why they could not.
inline std::optional<std::string> RunAsUserOfItsOwn(const std::function<void()>& steps) {
    if (::geteuid() != 0) return "acting as a user of its own needs root";
    std::optional<std::string> refused;
    std::thread([&] {
        // Unique per process, so parallel test programs keep apart. The raw
        // call changes this thread alone; the C library's would change all.
        const auto uid = static_cast<uid_t>(3'000'000'000U + static_cast<unsigned>(::getpid()) % 1'000'000U);
        if (::syscall(SYS_setresuid, -1, uid, -1) != 0) {
            refused = "the system refused a thread its own user";
            return;
        }
        steps();
        ::rmdir(link::ScannerDirectory(uid).c_str());  // when the steps left it empty
        ::syscall(SYS_setresuid, -1, 0, -1);
    }).join();
    return refused;
}

// As a user of its own where it can be; otherwise as it is, beside whatever
// else comes and goes in the user's scanner directory.
inline void RunWhereNoOtherScannerAppears(const std::function<void()>& steps) {
    if (RunAsUserOfItsOwn(steps)) steps();
}

inline std::optional<std::string> RunInNetworkNamespaceOfItsOwn(const std::function<void()>& steps) {
    if (::geteuid() != 0) return "a network namespace of its own needs root";
    std::optional<std::string> refused;
    std::thread([&] {
        // The thread's namespace alone; it ends with the thread.
        if (::unshare(CLONE_NEWNET) != 0) {
            refused = "the system refused a network namespace (a container without the right?)";
            return;
        }
        steps();
    }).join();
    return refused;
}

// In a network namespace of its own, as a user of its own there.
inline std::optional<std::string> RunInNetworkNamespaceAsUserOfItsOwn(const std::function<void()>& steps) {
    std::optional<std::string> refused;
    if (auto outer = RunInNetworkNamespaceOfItsOwn([&] { refused = RunAsUserOfItsOwn(steps); })) return outer;
    return refused;
}

// Counts the uevents that could add a hidraw node, as the library's own
// filter lets them through, from its making on: each may wake the watch of
// a gone scanner, which has to look at the node to know it is not its own.
// Other programs on the machine make nodes whatever a test does.
class HidrawAddsSeen {
public:
    HidrawAddsSeen()
        : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT)) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1;
        auto filter = platform::linux_os::HidrawAddFilter();
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::setsockopt(socket_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
            socket_.Reset();
        }
    }

    // So far; none when uevents cannot be heard here.
    long Count() {
        char message[8192];
        while (socket_ && ::recv(socket_.get(), message, sizeof message, MSG_DONTWAIT) >= 0) ++count_;
        return count_;
    }

private:
    os::UniqueFd socket_;
    long count_ = 0;
};

}  // namespace scanwire::testing
