#include "occupancy_lock.h"

#include <algorithm>

namespace platform {

std::string occupancyLockName(const std::string &path, bool lower_case) {
    std::string s = path;
    if (lower_case)
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto pos = s.find("hid");
    if (pos != std::string::npos)
        s.erase(0, pos);
    s.erase(std::remove(s.begin(), s.end(), '\\'), s.end());
    return s;
}

}  // namespace platform
