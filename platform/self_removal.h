// Removing the old program after an update: a detached script that tries
// up to 200 times, 100 ms apart, to remove the target, so that the removal
// succeeds once the old program has ended, and then deletes itself. File
// names reach the script as arguments, never as part of its text.
#pragma once

#include <string>

namespace platform {

// target: the old executable (is_folder false) or the program folder that
// holds it (is_folder true). The script is written into the folder that
// holds the target under the first free name of "tmp", "tmp1", ... False
// when the script could not be written or started.
bool startSelfRemoval(const std::string &target, bool is_folder);

// Starts a program (argv[0] a path) detached from this process, without a
// console window and without waiting for it. False when it did not start.
bool startDetachedProgram(const std::string &program_path);

}  // namespace platform
