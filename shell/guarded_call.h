// Runs a step whose errors must end where the step ends: callbacks, page
// steps and loaders run inside Qt's event delivery or on a worker, which must
// never be unwound by an exception. The error's text goes to the console.
#pragma once

#include <exception>
#include <utility>

namespace shell {

void printStepError(const char *where, const char *what);

// True when the step ran to its end, false when it raised an error.
template <typename Step>
bool runGuarded(const char *where, Step &&step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception &e) {
        printStepError(where, e.what());
    } catch (...) {
        printStepError(where, "unknown error");
    }
    return false;
}

}  // namespace shell
