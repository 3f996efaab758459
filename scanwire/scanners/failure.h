// Why this thread's last call of the scanner API failed, as
// sws_last_failure gives it.
#pragma once

#include <string_view>

#include "scanwire/scanwire_scanners.h"

namespace scanwire::scanners {

// Keeps `detail` (or the status's own text when it is empty) as this
// thread's last failure, and returns `status`.
sws_status Failed(sws_status status, std::string_view detail = {});

const char* LastFailure();

const char* StatusText(sws_status status);

}  // namespace scanwire::scanners
