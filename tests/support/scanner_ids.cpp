#include "scanner_ids.h"

#include "process_probe.h"

namespace scanwire::testing {

ScannerIds UniqueIds(unsigned variant) {
    return {0xF5CB, (static_cast<unsigned>(ProcessId()) + variant * 0x1111u) & 0xFFFFu};
}

}  // namespace scanwire::testing
