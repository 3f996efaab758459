// Manual-reset events as Windows event objects: the reader waits on one
// together with its device's overlapped read, the watchdog together with a
// timer finer than the system tick.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "os/windows/deadline_timer.h"
#include "os/windows/wait_limit.h"
#include "platform/platform.h"

namespace scanwire::platform {

namespace {

HANDLE Handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

std::optional<Event> Event::Create() {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return std::nullopt;
    return Event(reinterpret_cast<std::intptr_t>(event));
}

Event::Event(Event&& other) noexcept : native_(std::exchange(other.native_, 0)) {}

Event& Event::operator=(Event&& other) noexcept {
    if (this != &other) {
        if (native_ != 0) ::CloseHandle(Handle(native_));
        native_ = std::exchange(other.native_, 0);
    }
    return *this;
}

Event::~Event() {
    if (native_ != 0) ::CloseHandle(Handle(native_));
}

void Event::Set() { ::SetEvent(Handle(native_)); }

void Event::Reset() { ::ResetEvent(Handle(native_)); }

bool Event::Wait(std::optional<Milliseconds> limit) {
    return ::WaitForSingleObject(Handle(native_), os::WaitLimit(limit)) == WAIT_OBJECT_0;
}

bool Event::WaitUntil(SteadyTime deadline) {
    // Made for each wait: the watchdog waits once per message, and a timer
    // kept per thread would outlive the library's threads.
    os::DeadlineTimer timer;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        DWORD result;
        if (left > SteadyTime::duration::zero() && timer.Valid() && timer.Arm(left)) {
            const HANDLE handles[] = {Handle(native_), timer.Handle()};
            result = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (result == WAIT_OBJECT_0 + 1) result = WAIT_TIMEOUT;
        } else {
            const auto limit = std::chrono::ceil<Milliseconds>(left);
            result = ::WaitForSingleObject(Handle(native_), os::WaitLimit(std::max(limit, Milliseconds{0})));
        }
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_TIMEOUT) return false;
        // A plain timer may end a wait a little early; the clock decides, so
        // a wait never ends before its deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace scanwire::platform
