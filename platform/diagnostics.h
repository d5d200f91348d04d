// One way for the libraries to tell what happened: a level, the area that
// speaks ("device", "lock", ...) and a text, on standard error. Quiet by
// default: only errors are shown; KORVANE_DIAG=warning|info|debug turns it
// up, KORVANE_DIAG=off silences it.
#pragma once

#include <string>

namespace platform {

enum class DiagLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

void diag(DiagLevel level, const char *area, const std::string &text);

// Whether a message of this level would be shown (to skip building costly texts).
bool diagEnabled(DiagLevel level);

}  // namespace platform
