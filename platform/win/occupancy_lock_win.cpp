// Win32 form of the occupancy lock: a named mutex created with initial
// ownership; ERROR_ALREADY_EXISTS means another holder has the name. Only the
// existence of the name matters; closing the last handle removes it.
// Kept beside the POSIX form; not built on Linux.
#include <windows.h>

#include "../occupancy_lock.h"

namespace platform {

// Named mutexes live in the session's namespace; there is no folder to choose.
void setOccupancyLockFolder(const std::string &) {}

std::unique_ptr<OccupancyLock> OccupancyLock::tryAcquire(const std::string &name,
                                                         std::string *error) {
    HANDLE h = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!h) {
        if (error)
            *error = "CreateMutex failed";
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        if (error)
            *error = "occupied";
        return nullptr;
    }
    return std::unique_ptr<OccupancyLock>(
        new OccupancyLock(name, static_cast<int>(reinterpret_cast<intptr_t>(h))));
}

OccupancyLock::~OccupancyLock() {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
}

}  // namespace platform
