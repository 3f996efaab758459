// What the system tells of a real HID interface without reading from it:
// its strings, its report descriptor where it gives it to anyone, and
// whether this user may open it. For the scanner API's list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanwire::platform {

struct InterfaceDetails {
    std::string manufacturer;  // empty where the system gives none
    std::string product;
    std::string serial;
    // Empty when the system gives it only to an open handle.
    std::vector<std::uint8_t> descriptor;
    bool mayOpen = false;
};

}  // namespace scanwire::platform
