#include "platform/executable_path.h"

#include <limits.h>
#include <stdlib.h>

namespace platform {

std::string ownExecutablePath() {
    // /proc/self/exe names the running image even when argv[0] was a bare
    // name found on PATH or a relative path from another directory.
    char buf[PATH_MAX];
    if (::realpath("/proc/self/exe", buf) == nullptr) {
        return {};
    }
    return buf;
}

std::string executableSuffix() {
    return {};
}

}  // namespace platform
