// What the process holds at one moment, read from /proc: the measures that
// must come back to where they were after a device has been opened and
// closed many times.
#pragma once

#include <chrono>

namespace scanwire::soak {

struct ProcessUsage {
    int openFds = 0;
    int threads = 0;
    long residentKiB = 0;
    std::chrono::nanoseconds cpuTime{0};  // all threads, user and system
};

ProcessUsage MeasureProcess();

}  // namespace scanwire::soak
