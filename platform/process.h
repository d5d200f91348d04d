// Starting another program without a console window and waiting for it.
// The program and its arguments are passed as a list, never through a shell,
// so a file name can never turn into a second command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (looked up on the search path when it has no folder) with the
// remaining arguments and waits for it to end. Returns the exit code (-1 when
// it was ended by a signal), or nothing when it could not be started.
std::optional<int> runProcessAndWait(const std::vector<std::string> &argv);

}  // namespace platform
