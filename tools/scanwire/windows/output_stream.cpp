// A console is written wide, so that it shows UTF-8 whatever its code page;
// a pipe or a file gets the bytes as they are.
#include <windows.h>

#include <algorithm>

#include "os/windows/error_text.h"
#include "os/windows/wide_text.h"
#include "output_stream.h"

namespace scanwire::tool {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != FALSE;
}

// Each call writes less than a DWORD holds.
constexpr std::size_t Chunk = 1 << 20;

bool WriteConsoleText(HANDLE console, std::string_view text) {
    const std::wstring wide = os::Widen(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD wrote = 0;
        const auto size = static_cast<DWORD>(std::min(wide.size() - done, Chunk));
        if (!::WriteConsoleW(console, wide.data() + done, size, &wrote, nullptr)) return false;
        done += wrote;
    }
    return true;
}

bool WriteBytes(HANDLE file, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        const auto size = static_cast<DWORD>(std::min(text.size() - done, Chunk));
        if (!::WriteFile(file, text.data() + done, size, &wrote, nullptr)) return false;
        done += wrote;
    }
    return true;
}

}  // namespace

bool WriteAll(Stream stream, std::string_view text, std::string& why) {
    const HANDLE handle = ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        why = "there is none";
        return false;
    }
    if (IsConsole(handle) ? WriteConsoleText(handle, text) : WriteBytes(handle, text)) return true;
    why = os::ErrorText(::GetLastError());
    return false;
}

}  // namespace scanwire::tool
