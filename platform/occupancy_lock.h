// The system-wide occupancy lock of a HID device: held for as long as a
// program drives the device, refused while anyone else holds it, and gone
// when its holder releases it or dies. Quorvix and Tessaro take it the same
// way, so neither drives a device the other holds.
//
// Where it lives depends on the system and the path: on Windows a named
// mutex named by the lock-name rule; on Linux flock on the device node itself
// (only users who may open the device can contend, nothing is left behind),
// and for paths that are no device node (emulated devices) a lock file in a
// folder that only the current user can write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The lock name of a device path: (optionally) lower-cased, everything before
// the first "hid" (in any letter case) dropped, backslashes removed. Quorvix
// lower-cases; Tessaro keeps the path's own case.
std::string occupancyLockName(const std::string &path, bool lower_case);

// The folder of the name locks (paths that are no device node). Tests that
// run in parallel give each process its own, so that emulated devices with
// equal paths in two test processes do not lock each other out. Empty: the
// user's own default folder.
void setOccupancyLockFolder(const std::string &folder);

enum class LockStatus {
    Acquired,
    HeldByOther,  // another handle or program holds the device
    Failed,       // the lock could not be taken at all; the reason says why
};

class OccupancyLock {
public:
    struct Attempt {
        LockStatus status = LockStatus::Failed;
        std::string reason;                   // for Failed: what went wrong
        std::unique_ptr<OccupancyLock> lock;  // set exactly when Acquired
    };

    // Locks the device at `path`; `name` is its lock name, used where the
    // path itself cannot carry the lock.
    static Attempt acquire(const std::string &path, const std::string &name);

    ~OccupancyLock();
    OccupancyLock(const OccupancyLock &) = delete;
    OccupancyLock &operator=(const OccupancyLock &) = delete;

private:
    OccupancyLock(intptr_t handle, std::string file) : handle_(handle), file_(std::move(file)) {}
    intptr_t handle_;
    std::string file_;  // a name lock's file, removed on release; empty otherwise
};

}  // namespace platform
