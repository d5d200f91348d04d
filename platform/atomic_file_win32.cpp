/*
 * Replaces a file's contents in one step on Windows. The data goes to a new temporary file beside
 * the target, is flushed to disk, and is then renamed over the target, so readers see either the
 * old or the new contents. If any step fails after the temporary file exists, that file is deleted
 * and the target stays as it was.
 */
#include "platform/atomic_file.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<unsigned> g_temp_counter{0};

std::wstring widen(const std::string &s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

bool writeFileAtomically(const std::string &path, const std::string &data) {
    if (path.empty()) {
        return false;
    }
    const std::wstring target = widen(path);
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses an existing name, so a leftover temporary file only moves on to the next
    // counter value, e.g. "a.cfg.tmp.1234.0" then "a.cfg.tmp.1234.1"; any other error ends at
    // once.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." +
               std::to_wstring(g_temp_counter.fetch_add(1));
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
              written == data.size();
    ok = ok && FlushFileBuffers(h);
    // CloseHandle is evaluated first, so it runs even after a failed write or flush.
    ok = CloseHandle(h) && ok;
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
    }
    return ok;
}

// Windows runs a file by its name, not by a permission.
bool writeExecutableAtomically(const std::string &path, const std::string &data) {
    return writeFileAtomically(path, data);
}

}  // namespace platform
