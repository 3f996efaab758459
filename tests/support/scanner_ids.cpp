#include "scanner_ids.h"

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace scanwire::testing {

ScannerIds UniqueIds(unsigned variant) {
    return {0xF5CB, (static_cast<unsigned>(::getpid()) + variant * 0x1111u) & 0xFFFFu};
}

}  // namespace scanwire::testing
