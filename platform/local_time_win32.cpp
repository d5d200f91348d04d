#include "platform/local_time.h"

#include <time.h>

namespace platform {

// The Microsoft C run-time's localtime_s takes its arguments the other way
// round from C11's and answers an error number.
std::tm localTime(std::time_t t) {
    std::tm tm{};
    if (::localtime_s(&tm, &t) != 0)
        return std::tm{};
    return tm;
}

}  // namespace platform
