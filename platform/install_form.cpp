#include "platform/install_form.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool isDir(const fs::path &p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Paths cross this interface as UTF-8 on every system (a plain std::string
// path means the ANSI code page on Windows).
std::string realFolder(const fs::path &p) {
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    return (ec ? p : real).u8string();
}

}  // namespace

InstallForm detectInstallForm(const std::string &exe_path, const InstallMarkers &markers) {
    // Compiled programs carry no ".exe"-versus-script distinction on every
    // system, so the form is told by marker files alone; a build tree has none.
    std::error_code ec;
    fs::path exe = fs::canonical(fs::u8path(exe_path), ec);
    if (ec) {
        exe = fs::absolute(fs::u8path(exe_path), ec);
    }
    const fs::path dir = exe.parent_path();

    if (!markers.folder_marker.empty()) {
        if (isFile(dir / markers.folder_marker)) {
            return {2, realFolder(dir)};
        }
        if (!markers.internal_dir.empty() &&
            isFile(dir / markers.internal_dir / markers.folder_marker)) {
            return {2, realFolder(dir / markers.internal_dir)};
        }
    }
    if (!markers.bundle_marker.empty() && isFile(dir / markers.bundle_marker)) {
        return {1, realFolder(dir)};
    }
    // A build tree keeps its executables in sub-folders of the build folder,
    // which holds the copied "res"; look a few levels up for it.
    fs::path probe = dir;
    for (int level = 0; level < 4 && !probe.empty(); ++level) {
        if (isDir(probe / "res")) {
            return {0, realFolder(probe)};
        }
        if (probe == probe.parent_path()) {
            break;
        }
        probe = probe.parent_path();
    }
    return {0, realFolder(dir)};
}

}  // namespace platform
