// What an update hands over as text, read and made safe without any toolkit:
// the update server's reply lines, the package's file name in its address,
// and the member names inside the package. Kept apart from the query and
// the unpacking so they can be exercised on bytes alone.
#pragma once

#include <cstdint>
#include <string>

namespace update_texts {

// Reads the key lines of a reply body into version and address; false
// when either is missing or the version is not a whole decimal number.
bool parseReply(const std::string &body, int64_t &version, std::string &url);

// The last segment of a download address, or empty when it could leave
// the target folder or name nothing.
std::string fileNameOfUrl(const std::string &url);

// The member name made safe: backslashes as separators, every drive letter
// in front of its first part and every empty, "." and ".." part dropped.
// Empty when nothing remains.
std::string safeMemberName(const std::string &name);

}  // namespace update_texts
