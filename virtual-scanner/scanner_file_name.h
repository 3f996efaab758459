// The name a simulator's scanner goes by where hosts look for it: a socket
// file on Linux, a pipe and its marker on Windows.
#pragma once

#include <string>
#include <string_view>

namespace scanwire::sim {

// `name` when given (a plain file name: none of `separators`, not . or ..;
// else std::runtime_error), otherwise the IDs and a suffix unique to this
// process (`processId`) and instance.
std::string ScannerFileName(const std::string& name, unsigned vendorId, unsigned productId,
                            unsigned long processId, std::string_view separators);

}  // namespace scanwire::sim
