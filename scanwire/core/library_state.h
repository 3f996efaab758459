// The library's process-wide state: the setting that outlives a device,
// and the open device's session, if any. Only the exports reach the one
// instance (exports.cpp); everything inside the library takes the state it
// works on, so tests can run their own.
#pragma once

#include <atomic>
#include <memory>

#include "core/device_session.h"
#include "core/limits.h"

namespace scanwire {

struct LibraryState {
    std::atomic<int> ReceiveTimeOut{DefaultReceiveTimeOutMs};
    std::unique_ptr<DeviceSession> session;  // empty while no device is open
};

}  // namespace scanwire
