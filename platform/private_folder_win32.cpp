#include <windows.h>
//
#include <bcrypt.h>

#include <cstdio>

#include "platform/private_folder.h"

namespace platform {

namespace {

std::string narrow(const std::wstring &w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

}  // namespace

// GetTempPath names the user's own temporary folder, which only that user
// (and the administrators) may use; the new folder inherits that. A random
// name, and CreateDirectory refuses one that exists.
std::string makePrivateTempFolder(const std::string &stem) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH)
        return {};
    const std::wstring wide_stem(stem.begin(), stem.end());
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return {};
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"-%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                      random[3], random[4], random[5]);
        const std::wstring folder = std::wstring(base, n) + wide_stem + suffix;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return narrow(folder);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

}  // namespace platform
