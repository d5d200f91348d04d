// The calendar time of this machine's time zone, thread-safe on every system
// (the C library's localtime shares one buffer between threads).
#pragma once

#include <ctime>

namespace platform {

// The broken-down local time of t; all zero when the system cannot tell.
std::tm localTime(std::time_t t);

}  // namespace platform
