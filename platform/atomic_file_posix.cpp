#include "platform/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

bool writeAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<name>.tmp.<pid>.<16 hex digits>": the writer's process id, so a later
// write can tell a dead writer's file, and a random part, so nobody can
// plant the name beforehand.
std::string tempSuffix() {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        random = static_cast<uint64_t>(::time(nullptr)) ^ reinterpret_cast<uintptr_t>(&random);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, ".tmp.%ld.%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random));
    return buf;
}

// The writer's process id of a temporary name of `base`; -1 for other names.
long writerOf(const char *entry, const std::string &base) {
    const std::string prefix = base + ".tmp.";
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) {
        return -1;
    }
    const char *p = entry + prefix.size();
    char *end = nullptr;
    const long pid = std::strtol(p, &end, 10);
    if (end == p || *end != '.' || pid <= 0 || std::strlen(end + 1) != 16 ||
        std::strspn(end + 1, "0123456789abcdef") != 16) {
        return -1;
    }
    return pid;
}

// A writer killed between creating its temporary file and the rename leaves
// the file behind, a new one each time. The next write of the same file
// removes those of writers that are gone: only regular files of this user
// under exactly the temporary name form, whose writer process no longer
// exists, and that nobody holds locked (a live writer locks its file, which
// also covers a writer on another machine sharing the folder).
void removeStaleTemps(const std::string &target) {
    const std::string base = nameOf(target);
    DIR *dir = ::opendir(folderOf(target).c_str());
    if (dir == nullptr) {
        return;
    }
    const int dir_fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        const long pid = writerOf(e->d_name, base);
        if (pid < 0 || pid == static_cast<long>(::getpid())) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // its writer may still be at work
        }
        const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir_fd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == held.st_ino && now.st_dev == held.st_dev) {
            ::unlinkat(dir_fd, e->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

namespace {

bool writeAtomically(const std::string &path, const std::string &data, bool executable) {
    if (path.empty()) {
        return false;
    }
    std::string target = path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        target = resolved;
    }

    struct stat old_stat {};
    const bool had_file = ::stat(target.c_str(), &old_stat) == 0;

    removeStaleTemps(target);

    // O_EXCL never follows or reuses a name someone else made.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = target + tempSuffix();
        fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0777 : 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    // Held until the file is renamed or removed: marks it as in use.
    ::flock(fd, LOCK_EX | LOCK_NB);

    bool ok = writeAll(fd, data);
    if (ok && had_file) {
        mode_t mode = old_stat.st_mode & 07777;
        if (executable) {
            // Run bits for everyone who may read it, as a new program gets.
            mode |= (mode & 0444) >> 2;
        }
        ok = ::fchmod(fd, mode) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself lives in the folder; flush it too so the new name
    // survives a power loss. A folder that cannot be opened for that does not
    // undo the already complete replacement.
    int dir_fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string &path, const std::string &data) {
    return writeAtomically(path, data, false);
}

bool writeExecutableAtomically(const std::string &path, const std::string &data) {
    return writeAtomically(path, data, true);
}

}  // namespace platform
