/*
 * Passes the path's bytes to fopen unchanged; Linux needs no conversion from UTF-8.
 */
#include "open_file.h"

namespace scanwire::tool {

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace scanwire::tool
