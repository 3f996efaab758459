// The dispatcher's semaphore as a Windows semaphore object, whose maximum
// refuses a release past it as the contract asks. Not std::counting_semaphore:
// under MinGW GCC 12 its blocking wait loses wake-ups.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wait_limit.h"

namespace scanwire::platform {

struct Semaphore::State {
    windows_os::UniqueHandle handle;
};

std::optional<Semaphore> Semaphore::Create(std::int32_t maximum) {
    if (maximum <= 0) return std::nullopt;
    windows_os::UniqueHandle handle(::CreateSemaphoreW(nullptr, 0, maximum, nullptr));
    if (!handle) return std::nullopt;
    return Semaphore(std::make_unique<State>(State{std::move(handle)}));
}

Semaphore::Semaphore(std::unique_ptr<State> state) : state_(std::move(state)) {}
Semaphore::Semaphore(Semaphore&&) noexcept = default;
Semaphore& Semaphore::operator=(Semaphore&&) noexcept = default;
Semaphore::~Semaphore() = default;

bool Semaphore::Release() { return ::ReleaseSemaphore(state_->handle.get(), 1, nullptr) != FALSE; }

bool Semaphore::Wait(std::optional<Milliseconds> limit) {
    return ::WaitForSingleObject(state_->handle.get(), windows_os::WaitLimit(limit)) == WAIT_OBJECT_0;
}

}  // namespace scanwire::platform
