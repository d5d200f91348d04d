// lock_contender <quorvix|tessaro> <vid> <pid> <interface> <lock folder> <record file>
// Opens the device with the given ids and interface over and over through one
// program's own open (Quorvix's device handle or the test tool's device
// client), holds it a few milliseconds and closes it again, until killed.
// Appends to the record file, on the system-wide monotonic clock:
//   "A <ns> <refusals so far>" once the device is open (the lock is held),
//   "R <ns>" just before it is closed again.
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/occupancy_lock.h"
#include "tessaro_device.h"
#include "usb_hid.h"

namespace {

uint64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// One program's way to open and close a device by path.
struct Opener {
    virtual ~Opener() = default;
    virtual bool open(const std::string &path) = 0;
    virtual void close() = 0;
};

struct QuorvixOpener : Opener {
    UsbHidDevice handle;
    bool open(const std::string &path) override { return handle.open(path); }
    void close() override { handle.close(); }
};

struct TessaroOpener : Opener {
    tessaro::CTessaroDevice device;
    bool open(const std::string &path) override {
        if (device.OpenDevicePath(path))
            return true;
        device.CloseDevice();  // a failed open can keep the lock; let it go
        return false;
    }
    void close() override { device.CloseDevice(); }
};

std::string findPath(unsigned vid, unsigned pid, int interface_number) {
    std::string path;
    hid_device_info *all =
        hid_enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    for (const hid_device_info *d = all; d; d = d->next)
        if (d->interface_number == interface_number && d->path)
            path = d->path;
    hid_free_enumeration(all);
    return path;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: lock_contender <quorvix|tessaro> <vid> <pid> <interface> "
                     "<lock folder> <record file>\n");
        return 2;
    }
    const std::string program = argv[1];
    std::unique_ptr<Opener> opener;
    if (program == "quorvix")
        opener = std::make_unique<QuorvixOpener>();
    else if (program == "tessaro")
        opener = std::make_unique<TessaroOpener>();
    else
        return 2;
    platform::setOccupancyLockFolder(argv[5]);
    const int record = ::open(argv[6], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (record < 0 || hid_init() != 0)
        return 2;
    const std::string path = findPath(std::strtoul(argv[2], nullptr, 0),
                                      std::strtoul(argv[3], nullptr, 0), std::atoi(argv[4]));
    if (path.empty()) {
        std::fprintf(stderr, "lock_contender: device not found\n");
        return 3;
    }
    struct stat st {};
    std::printf("%s %s\n", path.c_str(),
                ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? "node" : "name");
    std::fflush(stdout);

    auto note = [record](const std::string &line) {
        if (::write(record, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::_Exit(4);
    };
    std::mt19937 rng(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> hold_us(500, 4000), pause_us(0, 1500);
    uint64_t refusals = 0;
    for (;;) {
        if (opener->open(path)) {
            note("A " + std::to_string(monotonicNs()) + " " + std::to_string(refusals) + "\n");
            std::this_thread::sleep_for(std::chrono::microseconds(hold_us(rng)));
            note("R " + std::to_string(monotonicNs()) + "\n");
            opener->close();
        } else {
            ++refusals;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    }
}
