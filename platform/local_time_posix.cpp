/*
 * Local calendar time through reentrant localtime_r; all zero on failure.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return std::tm{};
    return tm;
}

}  // namespace platform
