#include "occupancy_lock.h"

#include <algorithm>

namespace platform {

std::string occupancyLockName(const std::string &path, bool lower_case) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string s = lower_case ? lower : path;
    // "hid" in any letter case: the test tool keeps "HID#..." as it stands.
    const auto pos = lower.find("hid");
    if (pos != std::string::npos)
        s.erase(0, pos);
    s.erase(std::remove(s.begin(), s.end(), '\\'), s.end());
    return s;
}

}  // namespace platform
