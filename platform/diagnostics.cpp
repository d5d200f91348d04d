/*
 * Filters messages against a level read once from KORVANE_DIAG and prints each one that passes as
 * a single "[level] area: text" line on standard error.
 */
#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

int threshold() {
    static const int level = [] {
        const char *v = std::getenv("KORVANE_DIAG");
        if (!v)
            return int(DiagLevel::Error);
        struct {
            const char *name;
            int level;
        } const names[] = {{"off", -1}, {"error", 0}, {"warning", 1}, {"info", 2}, {"debug", 3}};
        for (const auto &n : names)
            if (std::strcmp(v, n.name) == 0)
                return n.level;
        return int(DiagLevel::Error);
    }();
    return level;
}

}  // namespace

bool diagEnabled(DiagLevel level) {
    return int(level) <= threshold();
}

void diag(DiagLevel level, const char *area, const std::string &text) {
    if (!diagEnabled(level))
        return;
    // Indexed by the level's value, 0 to 3.
    static const char *const kNames[] = {"error", "warning", "info", "debug"};
    static std::mutex lock;  // one line at a time from any thread
    std::lock_guard<std::mutex> g(lock);
    std::fprintf(stderr, "[%s] %s: %s\n", kNames[int(level)], area, text.c_str());
}

}  // namespace platform
