#include "scanner_file_name.h"

#include <atomic>
#include <stdexcept>

#include "link/protocol.h"

namespace scanwire::sim {

std::string ScannerFileName(const std::string& name, unsigned vendorId, unsigned productId,
                            unsigned long processId, std::string_view separators) {
    if (!name.empty()) {
        if (name.find_first_of(separators) != std::string::npos || name == "." || name == "..") {
            throw std::runtime_error("scanner name '" + name + "' must be a plain file name");
        }
        return name;
    }
    // The process ID keeps simulators apart; the counter keeps the scanners
    // of one process (a test binary) apart.
    static std::atomic<unsigned> instances{0};
    const unsigned extra = instances++;
    std::string suffix = std::to_string(processId);
    if (extra > 0) suffix.append(1, '-').append(std::to_string(extra));
    return link::ScannerName(vendorId, productId, suffix);
}

}  // namespace scanwire::sim
