// The process's one Raw Input listener for keyboards. Windows keeps one Raw
// Input registration per usage per process, so every keyboard the library
// reads shares it: a thread of its own with a message-only window,
// registered for Generic Desktop / Keyboard with RIDEV_INPUTSINK (input
// while another program has focus) and RIDEV_DEVNOTIFY (removals). Each key
// of a keyboard with a subscriber goes to that subscriber, on the
// listener's thread. It starts with the first lease and stops with the
// last, the host's own registration for keyboards, which it replaced, made
// again (or the registration removed when there was none).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "keystrokes/scan_code_usage.h"

namespace scanwire::platform::windows_os {

class RawKeyboardSubscriber {
public:
    // On the listener's thread, one call at a time.
    virtual void OnKey(const keystrokes::ScanCode& code, bool down) = 0;
    // The keyboard has gone: no key of it comes again.
    virtual void OnRemoved() = 0;

protected:
    ~RawKeyboardSubscriber() = default;
};

class RawKeyboardListener {
public:
    // Holds the listener running; moved, not copied.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        // Once this returns, `subscriber` is told the keys of `device`
        // (a Raw Input device handle), until Unsubscribe.
        void Subscribe(HANDLE device, RawKeyboardSubscriber& subscriber);
        // Once this returns, no call to `subscriber` runs or comes.
        void Unsubscribe(RawKeyboardSubscriber& subscriber);
        // The message-only window, for tests that post to it.
        HWND Window() const;

    private:
        friend class RawKeyboardListener;
        explicit Lease(RawKeyboardListener* listener) : listener_(listener) {}
        RawKeyboardListener* listener_;
    };

    // Empty when the listener cannot start: no window, or the registration
    // refused (the log says why).
    static std::optional<Lease> Take();

    struct State;
    explicit RawKeyboardListener(std::unique_ptr<State> state);
    RawKeyboardListener(const RawKeyboardListener&) = delete;
    RawKeyboardListener& operator=(const RawKeyboardListener&) = delete;
    // Stops the thread, its registration removed and its window gone.
    ~RawKeyboardListener();

private:
    static void Release();
    std::unique_ptr<State> state_;
};

// The Raw Input keyboard whose device is the one `interfacePath` (a HID
// interface's path) names; null when the system lists none.
HANDLE FindRawKeyboard(std::wstring_view interfacePath);

// Whether the system still lists the Raw Input device `device`.
bool RawDevicePresent(HANDLE device);

}  // namespace scanwire::platform::windows_os
