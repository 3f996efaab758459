// Standard output and error for watch, written by a thread of their own.
// The library's thread only queues lines, so an output that stalls (a
// terminal paused with Ctrl-S, a pipe nobody reads) holds up neither the
// scanner nor CloseDevice, and the main thread stays free to take a signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "output_stream.h"

namespace scanwire::tool {

class LineOutput {
public:
    // Starts the writing thread, which inherits the caller's signal mask on
    // Linux (see StopRequests). It calls `wake` when stdout fails, and after
    // WakeWhenWritten when everything is written.
    static std::shared_ptr<LineOutput> Start(void (*wake)());

    explicit LineOutput(void (*wake)()) : wake_(wake) {}
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // A line for stdout (with its line end); dropped and counted while too
    // much waits, and after stdout failed.
    void Line(std::string line);
    // A line for stderr: the command's own notes, never dropped.
    void Note(std::string note);

    void WakeWhenWritten();
    bool Written() const;  // nothing waits or is being written
    bool Failed() const;   // stdout refused a line: nothing more goes there
    // Waits until everything is written, or the deadline. True when every
    // line reached stdout.
    bool WaitWritten(std::chrono::steady_clock::time_point deadline);

private:
    struct Entry {
        Stream stream;
        std::string text;
    };

    void Run();
    bool WrittenLocked() const { return entries_.empty() && !writing_; }
    void Wake() const;

    void (*const wake_)();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool failed_ = false;
    bool wakeWhenWritten_ = false;
    unsigned long dropped_ = 0;      // since the last note that said so
    unsigned long droppedEver_ = 0;  // for the exit status
};

}  // namespace scanwire::tool
