// How the program was installed, and so where its carried files (the "res"
// folder) lie: 0 run from the build tree, 1 single-file bundle, 2 unpacked
// program folder recognised by a marker file.
#pragma once

#include <string>

namespace platform {

struct InstallForm {
    int form = 0;
    // Real path of the folder that holds "res", without a trailing separator.
    std::string resource_root;
};

struct InstallMarkers {
    std::string folder_marker;  // beside the executable or in its internal sub-folder: form 2
    std::string bundle_marker;  // beside the unpacked executable of a single-file bundle: form 1
    std::string internal_dir;   // the program folder's internal sub-folder
};

InstallForm detectInstallForm(const std::string &exe_path, const InstallMarkers &markers);

}  // namespace platform
