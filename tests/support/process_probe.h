// What a test reads about its own process, the same way on every platform:
// what it holds (threads, descriptors or handles), what it has cost, its ID.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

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
// The same, of the library's own threads alone, known by their names
// (scanwire-read, scanwire-watch, scanwire-deliver): what a bound on the
// library's wake-ups means, whatever the test, the sanitizer's runtime or
// the machine's other programs do beside it. Threads that have ended are
// not counted, so a count spans no open or close.
std::optional<long> LibraryWakeUps();
// Each of the library's threads with its count, for a failure to show which
// woke ("scanwire-read 3, ..."); empty where LibraryWakeUps is.
std::string LibraryWakeUpsByThread();
// User and system time of the library's own threads, as LibraryWakeUps
// counts them; empty where threads cannot be told by name (Windows).
std::optional<std::chrono::microseconds> LibraryCpuTime();
// What a test lets the library's threads wake over a couple of seconds in
// which they have nothing to do: the goal is none, and a thread that polls
// every few milliseconds takes hundreds.
inline constexpr long LibraryWakeUpMargin = 10;

}  // namespace scanwire::testing
