// Arrivals are not watched on Windows yet: a scanner that has gone is taken
// up again by the host's OpenDevice.
#include "platform/platform.h"

namespace scanwire::platform {

std::unique_ptr<InterfaceArrivals> InterfaceArrivals::Start() { return nullptr; }

}  // namespace scanwire::platform
