// A waitable timer for waits that must end close to a deadline: a plain
// wait's limit counts whole system ticks (about 15.6 ms), a high-resolution
// timer does not. Where Windows has none (before Windows 10 1803; Wine may
// refuse it) a plain waitable timer stands in, at the tick's precision.
#pragma once

#include <windows.h>

#include <chrono>

#include "os/windows/unique_handle.h"

namespace scanwire::os {

class DeadlineTimer {
public:
    // A high-resolution timer where Windows has one, unless `highResolution`
    // is false; a plain one otherwise.
    explicit DeadlineTimer(bool highResolution = true);

    // False when the system refused both kinds of timer.
    bool Valid() const { return static_cast<bool>(timer_); }
    bool HighResolution() const { return highResolution_; }
    // Signalled once `after` has passed from now, never sooner than the
    // timer's precision allows; false when the system refused.
    bool Arm(std::chrono::nanoseconds after);
    HANDLE Handle() const { return timer_.get(); }

private:
    UniqueHandle timer_;
    bool highResolution_ = false;
};

}  // namespace scanwire::os
