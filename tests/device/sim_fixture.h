// Shared set-up of the device-layer tests that run over the emulator's
// in-process hidapi: a clean bench per test and small device shapes.
#pragma once

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "eventually.h"
#include "platform/occupancy_lock.h"
#include "private_lock_folder.h"

#include "sim_control.h"
#include "usb_hid.h"
#include "usb_hid_find.h"

class SimDeviceTest : public ::testing::Test {
protected:
    sim::Bench &bench = sim::hidapiBench();

    // Other test processes emulate devices with the same paths.
    PrivateLockFolder lock_folder;

    void SetUp() override {
        ASSERT_EQ(hid_init(), 0);
        bench.removeAll();
    }
    void TearDown() override { bench.removeAll(); }

    // Whether another handle could take the device's lock now.
    static bool lockIsFree(const std::string &path) {
        return platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).status ==
               platform::LockStatus::Acquired;
    }

    // A mouse whose vendor collection numbers its reports (Windows-style
    // path with "&col" marker), or an unnumbered one on a device node.
    static sim::DeviceSpec mouse(bool numbered, uint16_t pid = 0x5B2F) {
        sim::DeviceSpec s = sim::defaultMouseSpec();
        s.firmware.reboot_ms = 60;
        s.firmware.active.product_id = s.firmware.stored.product_id =
            s.firmware.factory.product_id = pid;
        if (numbered) {
            s.path_style = sim::PathStyle::Windows;
        } else {
            s.path_style = sim::PathStyle::Linux;
            s.interfaces[1].collections = {{0xFF00, 0x0001, 0, sim::Role::Vendor, 0}};
        }
        return s;
    }

    static sim::Fault fault(sim::FaultKind kind, int code, int times = -1, int delay_ms = 0) {
        sim::Fault f;
        f.kind = kind;
        f.code = code;
        f.times = times;
        f.delay_ms = delay_ms;
        return f;
    }

    // The path of the vendor collection of a plugged device.
    static std::string vendorPath(int vid, int pid) {
        for (const auto &r : HidDeviceList::enumerate())
            if (r.vendor_id == vid && r.product_id == pid && r.usage_page == 0xFF00)
                return r.path;
        return {};
    }
};
