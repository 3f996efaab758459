// One of an open scanner's worker threads (watchdog, reader, dispatcher):
// started, told to stop and joined by the scanner, its cycle repeated while
// its run flag is up.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "platform/platform.h"

namespace scanwire {

class WorkerThread {
public:
    // Starts the thread and waits until it has signalled `started` that it
    // runs; false when the platform refused a thread or it did not run in time.
    bool Start(const char* name, platform::Event& started, std::function<void()> cycle);
    // Lowers the run flag and wakes the worker to see it; joined afterwards,
    // so that the three end side by side.
    void SignalStop(const std::function<void()>& wake);
    void Join();
    bool Running() const { return running_; }
    // For a cycle driven by hand, with no thread (a fuzzer, the bench).
    void MarkRunning() { running_ = true; }
    const std::atomic<bool>& RunFlag() const { return running_; }

private:
    std::optional<std::thread> thread_;
    std::atomic<bool> running_{false};
};

// True on one of the library's own threads: there, opening or closing would
// wait for the very thread that asks.
bool OnLibraryThread();

}  // namespace scanwire
