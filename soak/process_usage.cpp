#include "process_usage.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

namespace scanwire::soak {

namespace {

// Entries of a /proc directory; the directory's own descriptor, open while
// /proc/self/fd is listed, is counted every time alike.
int CountEntries(const char* path) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) return -1;
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

ProcessUsage MeasureProcess() {
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return {
        .openFds = CountEntries("/proc/self/fd"),
        .threads = CountEntries("/proc/self/task"),
        .residentKiB = ResidentKiB(),
        .cpuTime = std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec),
    };
}

}  // namespace scanwire::soak
