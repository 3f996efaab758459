// The C runtime's thread-safe forms, which take their arguments the other way round.
#include <time.h>

#include "calendar_time.h"

namespace scanwire::tool {

std::tm CalendarTime(std::time_t time, bool utc) {
    std::tm parts{};
    if (utc) {
        ::gmtime_s(&parts, &time);
    } else {
        ::localtime_s(&parts, &time);
    }
    return parts;
}

}  // namespace scanwire::tool
