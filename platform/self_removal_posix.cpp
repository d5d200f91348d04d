/*
 * Removes an old program after an update by writing a fixed shell script next to the target and
 * starting it with /bin/sh in a session of its own. The target, whether it is a folder, and the
 * script's own path reach the script as positional arguments. The script runs 200 rounds, removing
 * the target while it exists and sleeping 0.1 s when it remains, then deletes itself. A failed
 * write or start unlinks the script at once.
 */
#include "platform/self_removal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace platform {

namespace {

// $1 the target, $2 "folder" or "file", $3 this script. The text is fixed:
// nothing of a file name is ever part of it.
constexpr const char kScript[] =
    "#!/bin/sh\n"
    "i=0\n"
    "while [ \"$i\" -lt 200 ]; do\n"
    "    if [ -e \"$1\" ] || [ -L \"$1\" ]; then\n"
    "        if [ \"$2\" = folder ]; then rm -rf -- \"$1\"; else rm -f -- \"$1\"; fi\n"
    "        if [ -e \"$1\" ] || [ -L \"$1\" ]; then sleep 0.1; fi\n"
    "    fi\n"
    "    i=$((i + 1))\n"
    "done\n"
    "if [ \"$2\" = folder ]; then rm -rf -- \"$1\"; fi\n"
    "rm -f -- \"$3\"\n"
    "exit 0\n";

std::string folderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/prog" gives "/" and a bare name gives ".", so the script always lands in the target's own
    // folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string &path) {
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

// Detached: its own session, so it outlives us and no terminal signal of
// ours reaches it.
bool spawnDetached(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        return false;
    }
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: argv[0] is used as a path, with no search.
    const int rc = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

}  // namespace

bool startSelfRemoval(const std::string &target, bool is_folder) {
    if (target.empty()) {
        return false;
    }
    const std::string work = folderOf(target);
    std::string script = work + "/tmp.sh";
    // Names are tried in the order tmp.sh, tmp1.sh, tmp2.sh, and so on, until one is free.
    for (int n = 1; exists(script); ++n) {
        script = work + "/tmp" + std::to_string(n) + ".sh";
    }
    // O_EXCL: a name that appeared meanwhile is never written through.
    const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) {
        return false;
    }
    // sizeof counts the terminating null, which is not written.
    const size_t len = sizeof(kScript) - 1;
    // A single write must cover the whole script; a short write counts as failure.
    const bool written = ::write(fd, kScript, len) == static_cast<ssize_t>(len);
    ::close(fd);
    if (!written) {
        ::unlink(script.c_str());
        return false;
    }
    // The script path is passed twice: once as the file sh runs and once as $3, which the script
    // deletes at its end.
    if (!spawnDetached({"/bin/sh", script, target, is_folder ? "folder" : "file", script})) {
        ::unlink(script.c_str());
        return false;
    }
    return true;
}

bool startDetachedProgram(const std::string &program_path) {
    // Checking X_OK first refuses a program this process may not execute.
    if (program_path.empty() || ::access(program_path.c_str(), X_OK) != 0) {
        return false;
    }
    return spawnDetached({program_path});
}

}  // namespace platform
