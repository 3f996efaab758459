#include <stdexcept>
#include <string>
#include <vector>

#include "io_wait.h"

namespace scanwire::sim {

WakeSignal::WakeSignal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (event_ == nullptr) {
        throw std::runtime_error("cannot create an event (error " + std::to_string(::GetLastError()) + ")");
    }
}

WakeSignal::~WakeSignal() { ::CloseHandle(event_); }

void WakeSignal::Signal() { ::SetEvent(event_); }

WaitItem WakeSignal::Item() const { return WaitItem{event_, false}; }

bool WakeSignal::Seen(const WaitItem& item) const { return item.signalled; }

// Reset after the wait saw it and before the round looks for work: a
// signal that comes later stays set for the next wait.
void WakeSignal::Clear() { ::ResetEvent(event_); }

WaitOutcome WaitForAny(std::span<WaitItem> items, int timeoutMs) {
    if (items.empty() || items.size() > MAXIMUM_WAIT_OBJECTS) return WaitOutcome::Failed;
    std::vector<HANDLE> handles;
    handles.reserve(items.size());
    for (const auto& item : items) handles.push_back(item.handle);
    const DWORD woken = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                                 timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (woken == WAIT_TIMEOUT) return WaitOutcome::TimedOut;
    if (woken >= WAIT_OBJECT_0 + handles.size()) return WaitOutcome::Failed;
    // The wait names only the first; every item is a manual-reset event, so
    // asking each does not take its signal.
    for (auto& item : items) item.signalled = ::WaitForSingleObject(item.handle, 0) == WAIT_OBJECT_0;
    return WaitOutcome::Ready;
}

}  // namespace scanwire::sim
