/*
 * Looks up the system's message for an error code and appends the number, so a code without a
 * message still reads "error (n)".
 */
#include "os/windows/error_text.h"

#include "os/windows/wide_text.h"

namespace scanwire::os {

std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
        result = Narrow(std::wstring_view(text, length));
        // System messages end in a line break, which would part the text from its number.
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
            result.pop_back();
        }
    }
    if (text != nullptr) ::LocalFree(text);
    return (result.empty() ? "error" : result) + " (" + std::to_string(error) + ")";
}

}  // namespace scanwire::os
