// Looks up a function by name among the libraries the program has loaded, for
// calls that only newer versions of a library offer.
#pragma once

namespace platform {

// nullptr when no loaded library exports the name.
void *findLoadedFunction(const char *name);

}  // namespace platform
