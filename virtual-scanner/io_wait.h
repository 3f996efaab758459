// What the scanner's I/O thread waits on, on each platform: descriptors
// through poll() on Linux, event handles through WaitForMultipleObjects()
// on Windows. A presentation adds the items it needs and gets them back
// after the wait; the engine adds its wake-up signal first.
#pragma once

#include <span>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#endif

namespace scanwire::sim {

#if defined(_WIN32)
// A manual-reset event; `signalled` says, after the wait, whether it was.
struct WaitItem {
    HANDLE handle = nullptr;
    bool signalled = false;
};
#else
using WaitItem = pollfd;
#endif

// Wakes the I/O thread from any other thread: an eventfd on Linux, a
// manual-reset event on Windows.
class WakeSignal {
public:
    // Throws std::runtime_error when the system refuses one.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Signal();
    // The item to wait on, and whether a wait saw it; Clear takes the
    // signal once it has been seen.
    WaitItem Item() const;
    bool Seen(const WaitItem& item) const;
    void Clear();

private:
#if defined(_WIN32)
    HANDLE event_ = nullptr;
#else
    int fd_ = -1;
#endif
};

enum class WaitOutcome {
    Ready,        // at least one item is ready; each says so
    TimedOut,     // none within the limit
    Interrupted,  // a signal came first: look again
    Failed,
};

// Waits up to `timeoutMs` (-1: for ever) for any of the items.
WaitOutcome WaitForAny(std::span<WaitItem> items, int timeoutMs);

}  // namespace scanwire::sim
