// What a test reads about its own process, the same way on every platform:
// what it holds (threads, descriptors or handles), what it has cost, its ID.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace scanwire::testing {

unsigned long ProcessId();
std::size_t ThreadCount();
// Open descriptors (Linux) or handles (Windows).
std::size_t HandleCount();
// User and system time of every thread so far.
std::chrono::microseconds ProcessCpuTime();
// Context switches of every thread so far: each is a thread that went to
// sleep and was woken, or was put off its core. Empty where the system
// keeps no count a process can read (Windows).
std::optional<long> ProcessWakeUps();

}  // namespace scanwire::testing
