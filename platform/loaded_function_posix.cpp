/*
 * Finds a symbol in any object already loaded into the process through dlsym.
 */
#include <dlfcn.h>

#include "loaded_function.h"

namespace platform {

void *findLoadedFunction(const char *name) {
    return ::dlsym(RTLD_DEFAULT, name);
}

}  // namespace platform
