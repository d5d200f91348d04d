// A private temporary folder for one test, removed with its content at the end.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/private_folder.h"

class TempDir {
public:
    TempDir() : path_(std::filesystem::u8path(platform::makePrivateTempFolder("qv_platform"))) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};
