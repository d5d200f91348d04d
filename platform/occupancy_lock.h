// The system-wide occupancy lock of a HID device: a named lock whose creation
// fails while any process holds the same name and which vanishes when its
// holder releases it or dies. Quorvix and Tessaro derive the name from the
// device path by the same rule, so neither drives a device the other holds.
#pragma once

#include <memory>
#include <string>

namespace platform {

// The lock name of a device path: (optionally) lower-cased, everything before
// the first "hid" dropped, backslashes removed. Quorvix lower-cases; Tessaro
// keeps the path's own case.
std::string occupancyLockName(const std::string &path, bool lower_case);

// The machine-wide folder (or namespace) the names live in. Tests that run
// in parallel give each process its own so that emulated devices with equal
// paths in two test processes do not lock each other out.
void setOccupancyLockFolder(const std::string &folder);

class OccupancyLock {
public:
    // nullptr when the name is already held (by this or any other process) or
    // when the lock could not be created; `error` then says which.
    static std::unique_ptr<OccupancyLock> tryAcquire(const std::string &name,
                                                     std::string *error = nullptr);
    ~OccupancyLock();
    OccupancyLock(const OccupancyLock &) = delete;
    OccupancyLock &operator=(const OccupancyLock &) = delete;

    const std::string &name() const { return name_; }

private:
    OccupancyLock(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
    std::string name_;
    int handle_;
};

}  // namespace platform
