#include <windows.h>

#include "hid_access.h"
#include "link/windows/pipe_io.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"

namespace scanwire::tool {

// The device path the system gave, which carries the IDs itself.
std::string HidShownPath(const std::string& pathText) { return pathText; }

std::string HidRefusal(const std::string& shownPath) {
    const os::UniqueHandle handle(::CreateFileW(os::Widen(shownPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_OVERLAPPED, nullptr));
    if (handle) return "it opened only on a second try";
    const DWORD error = ::GetLastError();
    std::string reason = link::ErrorText(error);
    // No rule grants it: Windows keeps keyboards and mice to itself.
    if (error == ERROR_ACCESS_DENIED) reason += " (the system keeps it for itself: a keyboard or mouse?)";
    return reason;
}

}  // namespace scanwire::tool
