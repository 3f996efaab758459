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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace scanwire::vm {

namespace {

// Where qemu's isa-debug-exit device listens (-device isa-debug-exit,iobase=0xf4).
constexpr unsigned short DebugExitPort = 0xF4;

// hid-generic binds the device so that hidraw makes a node for it; uhid
// needs hid loaded first. evdev makes a keyboard's event nodes.
constexpr const char* Modules[] = {"hid.ko", "hid-generic.ko", "uhid.ko", "evdev.ko"};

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

std::string MountAt(const char* source, const std::string& target, const char* type, unsigned long flags,
                    const char* data) {
    ::mkdir(target.c_str(), 0755);
    if (::mount(source, target.c_str(), type, flags, data) != 0) return Failure("mount " + target);
    return {};
}

// The virtio device of a share may still be probed as its module returns.
std::string MountShare(const char* tag, const std::string& target, unsigned long flags) {
    std::string error;
    for (int attempt = 0; attempt < 50; ++attempt) {
        error = MountAt(tag, target, "9p", flags, "trans=virtio,version=9p2000.L,cache=loose,msize=512000");
        if (error.empty()) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error;
}

std::string MountBasics() {
    for (const auto& [type, target] : {std::pair{"devtmpfs", "/dev"}, {"proc", "/proc"}, {"sysfs", "/sys"}}) {
        if (auto error = Mount(type, target); !error.empty()) return error;
    }
    // An initramfs has no /dev/console of its own, so the kernel started us
    // without one: take it from devtmpfs now.
    const int console = ::open("/dev/console", O_RDWR);
    if (console < 0) return Failure("open /dev/console");
    for (int fd = 0; fd <= 2; ++fd) ::dup2(console, fd);
    if (console > 2) ::close(console);
    return {};
}

}  // namespace

bool IsFirstProcess() { return ::getpid() == 1; }

std::string PrepareMachine(const std::string& moduleDir) {
    if (auto error = MountBasics(); !error.empty()) return error;
    for (const char* module : Modules) {
        if (auto error = LoadModule(moduleDir + "/" + module); !error.empty()) return error;
    }
    return {};
}

std::string PrepareSharedRootMachine(const std::vector<std::string>& modules, const std::string& outDir) {
    if (auto error = MountBasics(); !error.empty()) return error;
    for (const auto& module : modules) {
        if (auto error = LoadModule(module); !error.empty()) return error;
    }
    if (auto error = MountShare("host", "/lower", MS_RDONLY); !error.empty()) return error;
    if (auto error = MountAt("tmpfs", "/layer", "tmpfs", 0, "mode=0755"); !error.empty()) return error;
    ::mkdir("/layer/upper", 0755);
    ::mkdir("/layer/work", 0755);
    const char* layers = "lowerdir=/lower,upperdir=/layer/upper,workdir=/layer/work";
    if (auto error = MountAt("overlay", "/newroot", "overlay", 0, layers); !error.empty()) return error;
    for (const char* place : {"/dev", "/proc", "/sys"}) {
        const std::string inside = std::string("/newroot") + place;
        if (auto error = MountAt(place, inside, nullptr, MS_MOVE, nullptr); !error.empty()) return error;
    }
    // The host's own /tmp and /run are no business of the machine's.
    for (const char* place : {"/newroot/tmp", "/newroot/run", "/newroot/dev/shm"}) {
        if (auto error = MountAt("tmpfs", place, "tmpfs", 0, "mode=1777"); !error.empty()) return error;
    }
    if (auto error = MountShare("out", "/newroot" + outDir, 0); !error.empty()) return error;
    if (::chdir("/newroot") != 0) return Failure("chdir /newroot");
    if (::mount(".", "/", nullptr, MS_MOVE, nullptr) != 0) return Failure("move the root");
    if (::chroot(".") != 0) return Failure("chroot");
    if (::chdir("/") != 0) return Failure("chdir /");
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
