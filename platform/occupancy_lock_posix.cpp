// POSIX form of the occupancy lock: flock(LOCK_EX | LOCK_NB) on a file named
// after the lock name in one machine-wide folder. flock locks belong to the
// open file description, so a second open in the same process is refused as
// well, and the kernel drops the lock when the holder closes it or dies.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "occupancy_lock.h"

namespace platform {

namespace {

std::string &lockDir() {
    static std::string dir = "/tmp/.korvane-hid-locks";
    return dir;
}

// Lock names hold '#', '&', '{' and, for paths without "hid", '/': escape
// everything outside a safe set so the name is one plain file name.
std::string fileNameFor(const std::string &name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '#' || c == '&' ||
            c == '{' || c == '}') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    if (out.size() > 180) {
        // Keep long names unique with a stable hash of the whole name (FNV-1a).
        uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ULL;
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 160) + "~" + buf;
    }
    return out + ".lock";
}

}  // namespace

void setOccupancyLockFolder(const std::string &folder) {
    lockDir() = folder;
}

std::unique_ptr<OccupancyLock> OccupancyLock::tryAcquire(const std::string &name,
                                                         std::string *error) {
    const auto fail = [&](const std::string &why) -> std::unique_ptr<OccupancyLock> {
        if (error)
            *error = why;
        return nullptr;
    };
    const std::string dir = lockDir();
    if (::mkdir(dir.c_str(), 01777) == 0) {
        ::chmod(dir.c_str(), 01777);  // every user's programs share the folder
    } else if (errno != EEXIST) {
        return fail(std::string("lock folder: ") + std::strerror(errno));
    }
    const std::string file = dir + "/" + fileNameFor(name);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(std::string("lock file: ") + std::strerror(errno));
    ::fchmod(fd, 0666);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e == EWOULDBLOCK ? "occupied" : std::string("flock: ") + std::strerror(e));
    }
    return std::unique_ptr<OccupancyLock>(new OccupancyLock(name, fd));
}

OccupancyLock::~OccupancyLock() {
    if (handle_ >= 0)
        ::close(handle_);
}

}  // namespace platform
