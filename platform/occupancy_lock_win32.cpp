// Win32 form of the occupancy lock: a named mutex created with initial
// ownership; ERROR_ALREADY_EXISTS means another holder has the name. Only the
// existence of the name matters; closing the last handle removes it.
#include <windows.h>

#include "occupancy_lock.h"

namespace platform {

// Named mutexes live in the session's namespace; there is no folder to choose.
void setOccupancyLockFolder(const std::string &) {}

OccupancyLock::Attempt OccupancyLock::acquire(const std::string &, const std::string &name) {
    Attempt a;
    HANDLE h = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!h) {
        a.reason = "CreateMutex failed (" + std::to_string(GetLastError()) + ")";
        return a;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        a.status = LockStatus::HeldByOther;
        return a;
    }
    a.status = LockStatus::Acquired;
    a.lock.reset(new OccupancyLock(reinterpret_cast<intptr_t>(h), {}));
    return a;
}

OccupancyLock::~OccupancyLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
