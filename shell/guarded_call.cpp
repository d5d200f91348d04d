/*
 * Writes each guarded step's error to standard error as one line.
 */
#include "shell/guarded_call.h"

#include <cstdio>

namespace shell {

void printStepError(const char *where, const char *what) {
    std::fprintf(stderr, "Quorvix: %s: %s\n", where, what);
}

}  // namespace shell
