#include "platform/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace platform {

std::optional<int> runProcessAndWait(const std::vector<std::string> &argv) {
    if (argv.empty() || argv.front().empty()) {
        return std::nullopt;
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    // glibc's posix_spawnp reports a failed exec (missing program) as its own
    // result, so "could not start" is told apart from "ran and failed".
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

}  // namespace platform
