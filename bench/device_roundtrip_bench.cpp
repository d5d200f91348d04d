// One command's round trip (write, read the answer) through our layers next
// to a bare hid_write / hid_read_timeout loop on the same emulated device:
// what UsbHidDevice and KorvaneUsbControl add over hidapi itself.
#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>

#include <cstdlib>
#include <filesystem>

#include "hid_executor.h"
#include "platform/occupancy_lock.h"
#include "sim_control.h"
#include "usb_hid.h"
#include "usb_hid_find.h"

namespace {

// Emulated devices have equal paths in every process: lock them in a folder
// of this run's own.
void useOwnLockFolder() {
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

std::string plugVendorDevice() {
    useOwnLockFolder();
    hid_init();
    auto &bench = sim::hidapiBench();
    bench.removeAll();
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    spec.path_style = sim::PathStyle::Windows;
    bench.plug(spec);
    for (const auto &r : HidDeviceList::enumerate())
        if (r.usage_page == 0xFF00)
            return r.path;
    return {};
}

void BM_BareHidapi(benchmark::State &state) {
    const std::string path = plugVendorDevice();
    hid_device *h = hid_open_path(path.c_str());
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
BENCHMARK(BM_BareHidapi);

void BM_UsbHidDevice(benchmark::State &state) {
    UsbHidDevice dev;
    dev.open(plugVendorDevice());
    const Bytes cmd = Command::getGetChipDeviceTypeCmd().packet;
    for (auto _ : state) {
        if (!dev.send_once_package(cmd) || !dev.read_once_package(100)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}
BENCHMARK(BM_UsbHidDevice);

void BM_KorvaneUsbControl(benchmark::State &state) {
    auto dev = std::make_shared<UsbHidDevice>();
    dev->open(plugVendorDevice());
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
BENCHMARK(BM_KorvaneUsbControl);

}  // namespace
