// Win32 form of the occupancy lock: a named mutex created with initial
// ownership; ERROR_ALREADY_EXISTS means another holder has the name. Only the
// existence of the name matters; closing the last handle, or the holder's
// death, removes it.
#include <windows.h>

#include <mutex>

#include "occupancy_lock.h"

namespace platform {

namespace {

std::mutex g_scope_lock;
std::string g_scope;  // empty: the plain lock name, shared with every program

}  // namespace

// Named mutexes live in the session's namespace, not in a folder. A folder
// set here still parts the names: a test process's emulated devices, whose
// paths equal another test process's, get names of their own.
void setOccupancyLockFolder(const std::string &folder) {
    std::string scope;
    for (char c : folder)
        scope += c == '\\' ? '/' : c;  // a backslash would name a namespace
    std::lock_guard<std::mutex> g(g_scope_lock);
    g_scope = scope;
}

OccupancyLock::Attempt OccupancyLock::acquire(const std::string &, const std::string &name) {
    Attempt a;
    std::string full = name;
    {
        std::lock_guard<std::mutex> g(g_scope_lock);
        if (!g_scope.empty())
            full += "@" + g_scope;
    }
    HANDLE h = CreateMutexA(nullptr, TRUE, full.c_str());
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
