// POSIX form of the occupancy lock.
//
// A device node (/dev/hidrawN) carries its own lock: flock(LOCK_EX | LOCK_NB)
// on a descriptor of the node, held for the life of the handle. Only users who
// may open the device can take it, the kernel drops it when the holder closes
// or dies, and nothing is created anywhere. flock locks belong to the open
// file description, so a second handle in the same process is refused too.
//
// Any other path (an emulated device) is locked by its lock name: a lock file
// in a folder that belongs to the current user alone (mode 0700), so no other
// user can plant, hold or delete it. The file is removed on release; a taker
// re-checks after locking that the file it locked is still the one in the
// folder, so a removal racing with a new taker never lets two hold it.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "occupancy_lock.h"

namespace platform {

namespace {

std::mutex g_folder_lock;
std::string g_folder;  // empty: the user's default folder

std::string errnoText(const char *what, int e) {
    return std::string(what) + ": " + std::strerror(e);
}

// A folder that only this user can write, created when missing. Refuses one
// that another user owns or that others may write, and links.
bool ensurePrivateFolder(const std::string &dir, std::string *reason) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = errnoText(("lock folder " + dir).c_str(), errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        *reason = errnoText(("lock folder " + dir).c_str(), errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        *reason = "lock folder " + dir + " is not a private folder of this user";
        return false;
    }
    return true;
}

// /run/user/<uid> where the system keeps one for the user (it is private and
// emptied at log-out); root's /run; otherwise the home folder's cache.
std::string defaultFolder() {
    const uid_t uid = ::geteuid();
    const std::string run_user = "/run/user/" + std::to_string(uid);
    struct stat st {};
    if (::lstat(run_user.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 077) == 0)
        return run_user + "/korvane-hid-locks";
    if (uid == 0)
        return "/run/korvane-hid-locks";
    struct passwd pw {};
    struct passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir && *pw.pw_dir)
        return std::string(pw.pw_dir) + "/.cache/korvane-hid-locks";
    return {};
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

bool isCharDevice(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// flock without waiting; HeldByOther when someone else has it.
LockStatus tryFlock(int fd, std::string *reason) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockStatus::Acquired;
    const int e = errno;
    if (e == EWOULDBLOCK)
        return LockStatus::HeldByOther;
    *reason = errnoText("flock", e);
    return LockStatus::Failed;
}

}  // namespace

void setOccupancyLockFolder(const std::string &folder) {
    std::lock_guard<std::mutex> g(g_folder_lock);
    g_folder = folder;
}

OccupancyLock::Attempt OccupancyLock::acquire(const std::string &path, const std::string &name) {
    Attempt a;
    if (isCharDevice(path)) {
        // Read-only and non-blocking: the descriptor only carries the lock.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            a.reason = errnoText(path.c_str(), errno);
            return a;
        }
        a.status = tryFlock(fd, &a.reason);
        if (a.status == LockStatus::Acquired)
            a.lock.reset(new OccupancyLock(fd, {}));
        else
            ::close(fd);
        return a;
    }

    std::string dir;
    {
        std::lock_guard<std::mutex> g(g_folder_lock);
        dir = g_folder;
    }
    if (dir.empty())
        dir = defaultFolder();
    if (dir.empty()) {
        a.reason = "no private folder for device locks";
        return a;
    }
    if (!ensurePrivateFolder(dir, &a.reason))
        return a;
    const std::string file = dir + "/" + fileNameFor(name);
    // A holder removes its file on release: a file locked just before it was
    // removed is stale, so open the current one again (bounded; a loop only
    // when another taker races with the release every time).
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            a.reason = errnoText(file.c_str(), errno);
            return a;
        }
        a.status = tryFlock(fd, &a.reason);
        if (a.status != LockStatus::Acquired) {
            ::close(fd);
            return a;
        }
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &now) == 0 &&
            held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
            a.lock.reset(new OccupancyLock(fd, file));
            return a;
        }
        ::close(fd);
    }
    a.status = LockStatus::Failed;
    a.reason = file + ": keeps being replaced";
    return a;
}

OccupancyLock::~OccupancyLock() {
    // Remove the file while still holding the lock, so a taker that opened it
    // meanwhile finds it stale and opens the new one.
    if (!file_.empty())
        ::unlink(file_.c_str());
    ::close(static_cast<int>(handle_));
}

}  // namespace platform
