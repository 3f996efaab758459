#include <windows.h>

#include "os/thread_name.h"
#include "os/windows/wide_text.h"

namespace scanwire::os {

namespace {

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows 10 1607 and later name threads; on older systems the name is
// only missing from the debugger.
SetThreadDescriptionFunction FindSetThreadDescription() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

void NameThisThread(const char* name) {
    static const SetThreadDescriptionFunction setDescription = FindSetThreadDescription();
    if (setDescription == nullptr) return;
    std::string kept(name);
    if (kept.size() > 15) kept.resize(15);  // as on Linux, so names read the same
    setDescription(::GetCurrentThread(), Widen(kept).c_str());
}

}  // namespace scanwire::os
