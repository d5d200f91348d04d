// Where the running program lives and how its executables are named on this
// operating system. Qt-free, so the stand-alone test tool can use it too.
#pragma once

#include <string>

namespace platform {

// Absolute path of the running executable with links resolved; empty when
// the system cannot tell.
std::string ownExecutablePath();

// The suffix that executables carry here: ".exe" on Windows, none on Linux.
std::string executableSuffix();

}  // namespace platform
