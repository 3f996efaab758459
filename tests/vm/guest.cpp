#include "guest.h"

#include <fcntl.h>
#include <sys/io.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scanwire::vm {

namespace {

// Where qemu's isa-debug-exit device listens (-device isa-debug-exit,iobase=0xf4).
constexpr unsigned short DebugExitPort = 0xF4;

// hid-generic binds the device so that hidraw makes a node for it; uhid
// needs hid loaded first.
constexpr const char* Modules[] = {"hid.ko", "hid-generic.ko", "uhid.ko"};

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Mount(const char* type, const char* target) {
    ::mkdir(target, 0755);
    if (::mount(type, target, type, 0, nullptr) != 0 && errno != EBUSY) return Failure(std::string("mount ") + target);
    return {};
}

std::string LoadModule(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure("open " + path);
    const long result = ::syscall(SYS_finit_module, fd, "", 0);
    const int error = errno;
    ::close(fd);
    // Built into the kernel already: nothing to load.
    if (result != 0 && error != EEXIST) {
        errno = error;
        return Failure("load " + path);
    }
    return {};
}

}  // namespace

bool IsFirstProcess() { return ::getpid() == 1; }

std::string PrepareMachine(const std::string& moduleDir) {
    for (const auto& [type, target] : {std::pair{"devtmpfs", "/dev"}, {"proc", "/proc"}, {"sysfs", "/sys"}}) {
        if (auto error = Mount(type, target); !error.empty()) return error;
    }
    // An initramfs has no /dev/console of its own, so the kernel started us
    // without one: take it from devtmpfs now.
    const int console = ::open("/dev/console", O_RDWR);
    if (console < 0) return Failure("open /dev/console");
    for (int fd = 0; fd <= 2; ++fd) ::dup2(console, fd);
    if (console > 2) ::close(console);
    for (const char* module : Modules) {
        if (auto error = LoadModule(moduleDir + "/" + module); !error.empty()) return error;
    }
    return {};
}

void LeaveMachine(bool passed) {
    // The serial line is slow: what is still queued for it would be lost
    // with the machine, the summary line included.
    std::fflush(stdout);
    ::tcdrain(STDOUT_FILENO);
    ::sync();
    if (::ioperm(DebugExitPort, 4, 1) == 0) ::outb(passed ? 0 : 1, DebugExitPort);
    // No such device: power off, which qemu reports as status 0, never a pass.
    ::reboot(RB_POWER_OFF);
    std::_Exit(passed ? 0 : 1);
}

}  // namespace scanwire::vm
