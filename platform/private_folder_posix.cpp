#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "platform/private_folder.h"

namespace platform {

// mkdtemp makes the folder with mode 0700 under a name it picks itself and
// fails rather than take over anything that exists.
std::string makePrivateTempFolder(const std::string &stem) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    std::string tmpl = (base / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

}  // namespace platform
