// One fixture for the device-layer tests that run over both transports of the
// emulator: the in-process hidapi (hidapi_korvane_sim) and the real
// hidapi-hidraw over the umockdev testbed (built with QV_TRANSPORT_UMOCKDEV,
// run under umockdev-wrapper). It also builds the device objects a test
// drives, in one place.
#pragma once

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "eventually.h"
#include "hid_executor.h"
#include "mouse_command_control.h"
#include "platform/occupancy_lock.h"
#include "private_lock_folder.h"
#include "usb_hid_dev_control.h"
#include "usb_hid_find.h"

#ifdef QV_TRANSPORT_UMOCKDEV
#include "umockdev_testbed.h"
#else
#include "sim_control.h"
#endif

namespace transport {

#ifdef QV_TRANSPORT_UMOCKDEV
inline sim::UmockdevTestbed &testbed() {
    static sim::UmockdevTestbed tb;
    return tb;
}
inline bool ready() {
    return testbed().ok();
}
inline sim::Bench &bench() {
    return testbed().bench();
}
// Waits until the emulated tree shows what the bench did so far.
inline void settle() {
    testbed().sync();
}
constexpr const char *kName = "hidraw";
#else
inline bool ready() {
    return hid_init() == 0;
}
inline sim::Bench &bench() {
    return sim::hidapiBench();
}
inline void settle() {}
constexpr const char *kName = "in-process";
#endif

// A mouse whose vendor collection numbers its reports (report id 10): a
// "&col" path in process, a /dev/hidraw node whose descriptor uses report
// ids over the real stack. It restarts quickly.
inline sim::DeviceSpec vendorMouse(uint16_t pid) {
    sim::DeviceSpec s = sim::defaultMouseSpec();
    s.firmware.reboot_ms = 60;
    s.firmware.active.product_id = s.firmware.stored.product_id = s.firmware.factory.product_id =
        pid;
#ifdef QV_TRANSPORT_UMOCKDEV
    s.interfaces[1].collections = {{0xFF00, 0x0001, 10, sim::Role::Vendor, 0}};
#else
    s.path_style = sim::PathStyle::Windows;
#endif
    return s;
}

// The path of the vendor collection of a present device, or empty.
inline std::string vendorPath(int vid, int pid) {
    settle();
    for (const auto &r : HidDeviceList::enumerate())
        if (r.vendor_id == vid && r.product_id == pid && r.usage_page == 0xFF00)
            return r.path;
    return {};
}

// Whether another user of the path could take the device now.
inline bool lockIsFree(const std::string &path) {
    return platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).status ==
           platform::LockStatus::Acquired;
}

// The device objects of one page: control object (list and handle), the
// command executor and the older command set on its handle.
struct DeviceRig {
    HidDeviceControl ctrl;
    KorvaneUsbControl exec;
    MouseCommandControl mouse;

    DeviceRig(int vid, int pid) : ctrl(vid, pid, 1), exec(makeHidExecutor(ctrl)), mouse(ctrl) {}
    UsbHidDevice &handle() { return *ctrl.dev_ctrl; }
    // Opens the vendor collection by its path.
    bool open(const std::string &path) { return !path.empty() && ctrl.dev_ctrl->open(path); }
};

class Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready()) << "the umockdev transport runs under umockdev-wrapper";
        bench().removeAll();
        settle();
    }
    void TearDown() override {
        bench().removeAll();
        settle();
    }
    // Emulated devices have the same paths in other test processes.
    PrivateLockFolder lock_folder;
};

}  // namespace transport
