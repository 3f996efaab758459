// Scanner IDs of a test process's own.
#pragma once

namespace scanwire::testing {

// IDs no other test process uses at the same time: a vendor ID of the
// tests' own and a product ID from the process ID, varied by `variant`.
struct ScannerIds {
    unsigned vid;
    unsigned pid;
};
ScannerIds UniqueIds(unsigned variant = 0);

}  // namespace scanwire::testing
