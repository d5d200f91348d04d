// A new, empty folder in the user's own temporary folder that only the
// current user can use, under a name no one could have chosen beforehand.
#pragma once

#include <string>

namespace platform {

// stem starts the folder's name (a few letters, no separators). Empty when
// no folder could be made.
std::string makePrivateTempFolder(const std::string &stem);

}  // namespace platform
