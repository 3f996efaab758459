// A moment as the calendar and the clock on the wall tell it, for watch's
// time column.
#pragma once

#include <ctime>

namespace scanwire::tool {

// In UTC, or in the local time zone.
std::tm CalendarTime(std::time_t time, bool utc);

}  // namespace scanwire::tool
