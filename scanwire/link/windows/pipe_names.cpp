#include "link/windows/pipe_names.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "link/windows/user_sid.h"
#include "os/windows/wide_text.h"

namespace scanwire::link {

namespace {

using os::Narrow;
using os::Widen;

// The user's local application data, from the shell rather than the
// environment: a host started with a scrubbed environment (a service, a
// launcher that passes only a few variables) still finds the scanners.
std::wstring LocalAppData() {
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(path, ::CoTaskMemFree);
    if (FAILED(result) || path == nullptr) return {};
    return path;
}

// Creates one folder; an existing one is fine.
void CreateFolder(const std::wstring& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return;
    throw std::runtime_error("cannot create " + Narrow(path) + " (error " + std::to_string(::GetLastError()) + ")");
}

}  // namespace

std::string InputPipeName(const std::string& sid, const std::string& tail) {
    return "\\\\.\\pipe\\scanwire-" + sid + "-" + tail;
}

std::string OutputPipeName(const std::string& inputPipeName) { return inputPipeName + ".out"; }

std::string MarkerDirectory() {
    const std::wstring base = LocalAppData();
    if (base.empty()) return {};
    return Narrow(base) + "\\scanwire\\scanners";
}

void EnsureMarkerDirectory() {
    const std::string directory = MarkerDirectory();
    if (directory.empty()) throw std::runtime_error("no local application data: no place for the scanner's marker");
    const std::wstring wide = Widen(directory);
    CreateFolder(wide.substr(0, wide.rfind(L'\\')));
    CreateFolder(wide);
}

std::vector<std::string> ListMarkedScanners() {
    const std::string directory = MarkerDirectory();
    if (directory.empty()) return {};
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileW(Widen(directory + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> names;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(Narrow(entry.cFileName));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace scanwire::link
