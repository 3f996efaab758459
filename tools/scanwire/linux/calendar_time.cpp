/*
 * Splits a time into calendar fields with the reentrant calls, which fill the local struct rather
 * than a shared one.
 */
#include <time.h>

#include "calendar_time.h"

namespace scanwire::tool {

std::tm CalendarTime(std::time_t time, bool utc) {
    std::tm parts{};
    if (utc) {
        ::gmtime_r(&time, &parts);
    } else {
        ::localtime_r(&time, &parts);
    }
    return parts;
}

}  // namespace scanwire::tool
