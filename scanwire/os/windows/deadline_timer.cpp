#include "os/windows/deadline_timer.h"

#include <algorithm>

namespace scanwire::os {

namespace {

// Older SDK headers do not name it; Windows has taken it since 10 1803.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

HANDLE CreateTimer(DWORD flags) {
    return ::CreateWaitableTimerExW(nullptr, nullptr, flags, TIMER_MODIFY_STATE | SYNCHRONIZE);
}

}  // namespace

DeadlineTimer::DeadlineTimer(bool highResolution) {
    if (highResolution) timer_.Reset(CreateTimer(CREATE_WAITABLE_TIMER_HIGH_RESOLUTION));
    highResolution_ = static_cast<bool>(timer_);
    if (!timer_) timer_.Reset(CreateTimer(0));
}

bool DeadlineTimer::Arm(std::chrono::nanoseconds after) {
    // A negative due time is relative, in 100 ns units, rounded up.
    const auto units = std::chrono::ceil<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(after).count();
    LARGE_INTEGER due;
    due.QuadPart = -std::max(units, 1LL);
    return ::SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

}  // namespace scanwire::os
