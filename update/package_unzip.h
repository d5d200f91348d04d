// Unpacking an update package into the folder that holds it. Member names
// lose drive letters, leading separators and ".." parts, so nothing lands
// outside that folder; symbolic links, oversized members and a package
// larger than the free space are refused before anything is written.
#pragma once

#include <cstdint>
#include <string>

struct UnpackLimits {
    // No member of a package of ours comes near this.
    uint64_t max_member_size = uint64_t(512) * 1024 * 1024;
};

struct UnpackResult {
    bool ok = false;
    // The last top-level member that is a program of this system, or empty.
    std::string program_path;
};

UnpackResult unzipPackage(const std::string &package_path, const UnpackLimits &limits = {});
