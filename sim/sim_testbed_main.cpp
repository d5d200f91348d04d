// umockdev-wrapper sim-testbed <device-set.json> <program> [args...]
// Runs a program against the emulated devices of a set on the real Linux HID
// stack (hidapi-hidraw over umockdev) and exits with the program's status.
#include <glib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "umockdev_testbed.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: umockdev-wrapper %s <device-set.json> <program> [args...]\n",
                     argv[0]);
        return 2;
    }
    sim::UmockdevTestbed tb;
    std::string err;
    if (!tb.ok())
        return 2;
    if (!tb.bench().plugSet(argv[1], &err)) {
        std::fprintf(stderr, "sim-testbed: %s\n", err.c_str());
        return 2;
    }
    tb.sync();
    GPid pid = 0;
    GError *gerr = nullptr;
    if (!g_spawn_async(nullptr, argv + 2, nullptr,
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr,
                       nullptr, &pid, &gerr)) {
        std::fprintf(stderr, "sim-testbed: %s\n", gerr->message);
        g_error_free(gerr);
        return 2;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
