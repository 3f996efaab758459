#include "os/windows/message_window.h"

namespace scanwire::os {

namespace {

// An address inside the module this code is linked into (the DLL, or the
// program that links it statically), which the window class belongs to.
void InThisModule() {}

}  // namespace

MessageWindow::MessageWindow(const wchar_t* className, WNDPROC procedure, void* owner) : className_(className) {
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&InThisModule), &module_);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module_;
    windowClass.lpszClassName = className;
    ::RegisterClassExW(&windowClass);  // may be there already
    window_ = ::CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_, nullptr);
    if (window_ != nullptr) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

MessageWindow::~MessageWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
    ::UnregisterClassW(className_, module_);
}

}  // namespace scanwire::os
