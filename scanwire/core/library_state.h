// The library's process-wide state: the setting that outlives a device,
// and the default open scanner the exports drive, if any. Only the exports
// reach the one instance (exports.cpp); everything inside the library takes
// the state it works on, so tests can run their own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/limits.h"
#include "core/scanner.h"
#include "core/session_lease.h"

namespace scanwire {

struct LibraryState {
    std::atomic<int> ReceiveTimeOut{DefaultReceiveTimeOutMs};
    // Opening and closing run one at a time, whole; the other calls reach
    // the scanner through a lease and never wait for this.
    std::mutex lifecycle;
    std::unique_ptr<Scanner> scanner;  // empty while no device is open; under `lifecycle`
    SessionLeases leases;
};

}  // namespace scanwire
