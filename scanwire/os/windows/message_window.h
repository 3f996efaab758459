// A message-only window, made on the thread whose messages it gets: how
// Windows tells a thread of device changes and of Raw Input.
#pragma once

#include <windows.h>

namespace scanwire::os {

class MessageWindow {
public:
    // A window of class `className` (registered here if it is not yet)
    // whose messages go to `procedure`, with `owner` in its user data
    // (GWLP_USERDATA). Handle() is null when Windows refused it.
    MessageWindow(const wchar_t* className, WNDPROC procedure, void* owner);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    const wchar_t* className_;
    HMODULE module_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace scanwire::os
