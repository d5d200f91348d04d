// The round trips both device benchmarks time, on the vendor collection at
// `path`: a bare hid_write / hid_read_timeout loop, the same through
// UsbHidDevice, and one executor command.
#pragma once

#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "korvane_usb_ctrl.h"
#include "platform/occupancy_lock.h"
#include "usb_hid.h"

// Emulated devices have equal paths in every process: lock them in a folder
// of this run's own, removed at exit.
inline void useOwnLockFolder() {
    static std::string root;
    if (root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return;
        root = tmpl;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
    }
    platform::setOccupancyLockFolder(root + "/locks");
}

inline void bareRoundTrip(benchmark::State &state, const std::string &path) {
    hid_device *h = hid_open_path(path.c_str());
    if (!h) {
        state.SkipWithError("no device");
        return;
    }
    unsigned char out[64] = {10, 0x56};
    unsigned char in[64];
    for (auto _ : state) {
        if (hid_write(h, out, sizeof out) != 64 || hid_read_timeout(h, in, sizeof in, 100) != 64) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(in);
    }
    hid_close(h);
}

inline void handleRoundTrip(benchmark::State &state, const std::string &path) {
    UsbHidDevice dev;
    if (!dev.open(path)) {
        state.SkipWithError("no device");
        return;
    }
    const Bytes cmd = Command::getGetChipDeviceTypeCmd().packet;
    for (auto _ : state) {
        if (!dev.send_once_package(cmd) || !dev.read_once_package(100)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

inline void executorRoundTrip(benchmark::State &state, const std::string &path) {
    auto dev = std::make_shared<UsbHidDevice>();
    if (!dev->open(path)) {
        state.SkipWithError("no device");
        return;
    }
    KorvaneUsbControl exec(dev);
    for (auto _ : state) {
        auto chip = exec.getChipDevice();
        if (!chip) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(chip);
    }
}
