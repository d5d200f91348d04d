// Replacing a file so that readers, and a crash at any moment, only ever see
// the old content or the complete new content, never a half-written file.
#pragma once

#include <string>

namespace platform {

// Writes data to a new file beside path, flushes it to the disk and renames
// it over path. A path that is a link replaces the file the link points to.
// An existing file's permissions are kept. False, with path untouched, on
// any failure.
bool writeFileAtomically(const std::string &path, const std::string &data);

// The same for a program: the new file can be run by whoever can read it
// (on systems where running is a permission; elsewhere as above).
bool writeExecutableAtomically(const std::string &path, const std::string &data);

}  // namespace platform
