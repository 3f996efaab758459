#include "platform/windows/raw_input/raw_keyboard_listener.h"

#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics/log.h"
#include "os/thread_name.h"
#include "os/windows/message_window.h"
#include "platform/windows/raw_input/keyboard_collection.h"

namespace scanwire::platform::windows_os {

namespace {

constexpr wchar_t ListenerClassName[] = L"scanwire-raw-keyboards";

}  // namespace

struct RawKeyboardListener::State {
    std::mutex mutex;  // held while a subscriber is told, so that Unsubscribe waits for it
    std::vector<std::pair<HANDLE, RawKeyboardSubscriber*>> subscribers;
    std::thread thread;
    DWORD threadId = 0;
    HWND window = nullptr;

    void Tell(HANDLE device, const RAWKEYBOARD& key) {
        const keystrokes::ScanCode code{key.MakeCode, (key.Flags & RI_KEY_E0) != 0, (key.Flags & RI_KEY_E1) != 0,
                                        key.VKey};
        const bool down = (key.Flags & RI_KEY_BREAK) == 0;
        const std::lock_guard lock(mutex);
        for (const auto& [handle, subscriber] : subscribers) {
            if (handle == device) subscriber->OnKey(code, down);
        }
    }

    void Remove(HANDLE device) {
        const std::lock_guard lock(mutex);
        for (const auto& [handle, subscriber] : subscribers) {
            if (handle == device) subscriber->OnRemoved();
        }
    }

    static LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM what, LPARAM data) {
        auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_INPUT && state != nullptr) {
            RAWINPUT input;
            UINT size = sizeof input;
            if (::GetRawInputData(reinterpret_cast<HRAWINPUT>(data), RID_INPUT, &input, &size,
                                  sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
                input.header.dwType == RIM_TYPEKEYBOARD) {
                state->Tell(input.header.hDevice, input.data.keyboard);
            }
            // The system frees the input's data here.
            return ::DefWindowProcW(window, message, what, data);
        }
        if (message == WM_INPUT_DEVICE_CHANGE && state != nullptr) {
            if (what == GIDC_REMOVAL) state->Remove(reinterpret_cast<HANDLE>(data));
            return 0;
        }
        return ::DefWindowProcW(window, message, what, data);
    }

    // The process's registration for keyboards as it stands (the host's,
    // before ours is made); empty when there is none.
    static std::optional<RAWINPUTDEVICE> KeyboardRegistration() {
        UINT count = 0;
        ::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
        std::vector<RAWINPUTDEVICE> registered(count);
        if (count == 0 || ::GetRegisteredRawInputDevices(registered.data(), &count, sizeof(RAWINPUTDEVICE)) ==
                              static_cast<UINT>(-1)) {
            return std::nullopt;
        }
        for (const auto& device : registered) {
            if (device.usUsagePage == KeyboardCollectionPage && device.usUsage == KeyboardCollectionUsage) {
                return device;
            }
        }
        return std::nullopt;
    }

    void Run(std::promise<bool>& ready) {
        os::NameThisThread("scanwire-keys");
        threadId = ::GetCurrentThreadId();
        const os::MessageWindow messages(ListenerClassName, OnMessage, this);
        window = messages.Handle();
        bool registered = false;
        const auto hostsOwn = KeyboardRegistration();
        if (window == nullptr) {
            SCANWIRE_LOG_ERROR("open: no window for the keyboards' Raw Input: Windows error %lu",
                               static_cast<unsigned long>(::GetLastError()));
        } else {
            const RAWINPUTDEVICE keyboards{KeyboardCollectionPage, KeyboardCollectionUsage,
                                           RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, window};
            registered = ::RegisterRawInputDevices(&keyboards, 1, sizeof keyboards);
            if (!registered) {
                SCANWIRE_LOG_ERROR("open: the system refused Raw Input for keyboards: Windows error %lu",
                                   static_cast<unsigned long>(::GetLastError()));
            }
        }
        // PeekMessage gives the thread its queue: a WM_QUIT posted once
        // `ready` is set is kept for GetMessage.
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        ready.set_value(registered);
        if (registered) {
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
            // The host's own registration, which ours replaced, comes back;
            // one made since ours (the host's, or another copy of the
            // library's) is theirs, and stays.
            const auto now = KeyboardRegistration();
            if (now && now->hwndTarget == window) {
                const RAWINPUTDEVICE none{KeyboardCollectionPage, KeyboardCollectionUsage, RIDEV_REMOVE, nullptr};
                const RAWINPUTDEVICE& after = hostsOwn ? *hostsOwn : none;
                if (!::RegisterRawInputDevices(&after, 1, sizeof after) && hostsOwn) {
                    ::RegisterRawInputDevices(&none, 1, sizeof none);  // its window has gone
                }
            }
        }
    }

    bool Start() {
        std::promise<bool> ready;
        auto registered = ready.get_future();
        try {
            thread = std::thread([this, &ready] { Run(ready); });
        } catch (const std::system_error& e) {
            SCANWIRE_LOG_ERROR("open: the system refused the keyboards' Raw Input thread: %s", e.what());
            return false;
        }
        if (registered.get()) return true;
        thread.join();
        return false;
    }
};

namespace {

struct Registry {
    std::mutex mutex;
    std::unique_ptr<RawKeyboardListener> listener;  // while leases are out
    int leases = 0;
    // A process that ends with keyboards open: its thread is no more, and
    // joining it under the loader's lock would hang, so it is left.
    ~Registry() {
        if (leases > 0) static_cast<void>(listener.release());
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

RawKeyboardListener::RawKeyboardListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

RawKeyboardListener::~RawKeyboardListener() {
    ::PostThreadMessageW(state_->threadId, WM_QUIT, 0, 0);
    state_->thread.join();
}

std::optional<RawKeyboardListener::Lease> RawKeyboardListener::Take() {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!registry.listener) {
        auto state = std::make_unique<State>();
        if (!state->Start()) return std::nullopt;
        registry.listener = std::make_unique<RawKeyboardListener>(std::move(state));
    }
    ++registry.leases;
    return Lease(registry.listener.get());
}

// Under the registry's lock, so that a listener starting never meets one
// still removing its registration, which is the process's too.
void RawKeyboardListener::Release() {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (--registry.leases == 0) registry.listener.reset();
}

RawKeyboardListener::Lease::Lease(Lease&& other) noexcept : listener_(std::exchange(other.listener_, nullptr)) {}

RawKeyboardListener::Lease::~Lease() {
    if (listener_ != nullptr) Release();
}

void RawKeyboardListener::Lease::Subscribe(HANDLE device, RawKeyboardSubscriber& subscriber) {
    State& state = *listener_->state_;
    const std::lock_guard lock(state.mutex);
    state.subscribers.emplace_back(device, &subscriber);
}

void RawKeyboardListener::Lease::Unsubscribe(RawKeyboardSubscriber& subscriber) {
    State& state = *listener_->state_;
    const std::lock_guard lock(state.mutex);
    std::erase_if(state.subscribers, [&](const auto& entry) { return entry.second == &subscriber; });
}

HWND RawKeyboardListener::Lease::Window() const { return listener_->state_->window; }

HANDLE FindRawKeyboard(std::wstring_view interfacePath) {
    const std::wstring wanted = DeviceOfInterfacePath(interfacePath);
    UINT count = 0;
    if (::GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) return nullptr;
    std::vector<RAWINPUTDEVICELIST> devices(count);
    const UINT listed = ::GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (listed == static_cast<UINT>(-1)) return nullptr;  // one arrived meanwhile: the next open sees it
    devices.resize(listed);
    for (const auto& device : devices) {
        if (device.dwType != RIM_TYPEKEYBOARD) continue;
        UINT length = 0;
        ::GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICENAME, nullptr, &length);
        std::wstring name(length, L'\0');
        const UINT got = ::GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICENAME, name.data(), &length);
        if (got == static_cast<UINT>(-1) || got == 0) continue;
        name.resize(got);
        while (!name.empty() && name.back() == L'\0') name.pop_back();
        if (DeviceOfInterfacePath(name) == wanted) return device.hDevice;
    }
    return nullptr;
}

bool RawDevicePresent(HANDLE device) {
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof info;
    UINT size = sizeof info;
    return ::GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size) != static_cast<UINT>(-1);
}

}  // namespace scanwire::platform::windows_os
