// A lock folder of this test process alone, removed with everything in it at
// the end: emulated devices have equal paths in every test process, and tests
// leave nothing behind in machine-wide folders.
#pragma once

#include <filesystem>
#include <string>

#include "platform/occupancy_lock.h"
#include "platform/private_folder.h"

class PrivateLockFolder {
public:
    PrivateLockFolder() {
        folder_ = platform::makePrivateTempFolder("qv-locks");
        platform::setOccupancyLockFolder(folder_ + "/locks");
    }
    ~PrivateLockFolder() {
        platform::setOccupancyLockFolder({});
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    PrivateLockFolder(const PrivateLockFolder &) = delete;
    PrivateLockFolder &operator=(const PrivateLockFolder &) = delete;

    const std::string &root() const { return folder_; }
    std::string locks() const { return folder_ + "/locks"; }

private:
    std::string folder_;
};
