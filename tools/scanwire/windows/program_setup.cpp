// The words come from the wide command line (main's are in the ANSI code
// page); the streams write "\n" as it is, as on Linux; and the console,
// whose code page outlives the program, is given UTF-8 and its own back.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/windows/wide_text.h"
#include "program_setup.h"

namespace scanwire::tool {

struct ProgramSetup::State {
    std::vector<std::string> words;
    std::vector<char*> pointers;  // into `words`, then a null, as argv is
    UINT consoleCodePage = 0;     // to put back; 0 when unchanged
};

ProgramSetup::ProgramSetup(int argc, char** argv) : state_(std::make_unique<State>()) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) state_->words.push_back(os::Narrow(wide[i]));
        ::LocalFree(wide);
    } else {
        state_->words.assign(argv, argv + argc);
    }
    for (auto& word : state_->words) state_->pointers.push_back(word.data());
    state_->pointers.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const UINT codePage = ::GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) state_->consoleCodePage = codePage;
}

ProgramSetup::~ProgramSetup() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (state_->consoleCodePage != 0) ::SetConsoleOutputCP(state_->consoleCodePage);
}

int ProgramSetup::argc() const { return static_cast<int>(state_->words.size()); }
char** ProgramSetup::argv() const { return state_->pointers.data(); }

}  // namespace scanwire::tool
