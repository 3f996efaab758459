// A file named on the command line, opened for reading its bytes.
#pragma once

#include <cstdio>
#include <string>

namespace scanwire::tool {

// `path` is UTF-8, as the command line's words are. Null, errno set, when
// it does not open.
std::FILE* OpenForReading(const std::string& path);

}  // namespace scanwire::tool
