// Wide, since the narrow C runtime reads a name in the ANSI code page.
#include <stdio.h>

#include "open_file.h"
#include "os/windows/wide_text.h"

namespace scanwire::tool {

std::FILE* OpenForReading(const std::string& path) { return ::_wfopen(os::Widen(path).c_str(), L"rb"); }

}  // namespace scanwire::tool
