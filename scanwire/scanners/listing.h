// The attached scanners as sws_list gives them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scanwire/scanwire_scanners.h"

namespace scanwire::scanners {

struct ListedScanner {
    std::string path;
    std::string manufacturer;
    std::string product;
    std::string serial;
    sws_device_info info{};  // its texts point into the strings above
};

// The scanners among `interfaces`: real ones whose report descriptor says
// they are of a kind the library reads, and every virtual scanner.
std::deque<ListedScanner> ListScanners(const platform::InterfaceList& interfaces);

}  // namespace scanwire::scanners

struct sws_device_list {
    std::deque<scanwire::scanners::ListedScanner> scanners;
};
