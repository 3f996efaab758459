// How watch learns that it is to stop (Ctrl-C, or the system's like of it)
// and is woken to look again at its count and its output. The stop is taken
// by the main thread in ordinary code, never in a handler, so that closing
// the scanner happens there.
#pragma once

namespace scanwire::tool {

class StopRequests {
public:
    // From here on stop requests wait for Wait. Made before the scanner
    // opens and before any thread starts.
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Waits until a stop is asked for (true) or Wake is called (false).
    bool Wait();
    // Wakes Wait from any thread; the library's callback may call it.
    static void Wake();
};

}  // namespace scanwire::tool
