#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "process_probe.h"

namespace scanwire::testing {

namespace {

std::size_t EntriesIn(const char* directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

}  // namespace

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::size_t ThreadCount() { return EntriesIn("/proc/self/task"); }

std::size_t HandleCount() { return EntriesIn("/proc/self/fd"); }

std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

namespace {

long ContextSwitches(const std::filesystem::path& task) {
    long total = 0;
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

bool IsLibraryThread(const std::filesystem::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name == "scanwire-read" || name == "scanwire-watch" || name == "scanwire-deliver";
}

// Fields 14 and 15 of the task's stat, after the name in parentheses (which
// may hold blanks): user and system time in clock ticks.
std::chrono::microseconds CpuTimeOf(const std::filesystem::path& task) {
    std::ifstream stat(task / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::stol(field);
    }
    return std::chrono::microseconds(ticks * 1'000'000 / ::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::string LibraryWakeUpsByThread() {
    std::string report;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (!IsLibraryThread(task.path())) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (!report.empty()) report += ", ";
        report += name + " " + std::to_string(ContextSwitches(task.path()));
    }
    return report;
}

std::optional<std::chrono::microseconds> LibraryCpuTime() {
    std::chrono::microseconds total{0};
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (IsLibraryThread(task.path())) total += CpuTimeOf(task.path());
    }
    return total;
}

std::optional<long> ProcessWakeUps() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        total += ContextSwitches(task.path());
    return total;
}

std::optional<long> LibraryWakeUps() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (IsLibraryThread(task.path())) total += ContextSwitches(task.path());
    }
    return total;
}

}  // namespace scanwire::testing
