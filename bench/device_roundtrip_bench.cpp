// One command's round trip (write, read the answer) through our layers next
// to a bare hid_write / hid_read_timeout loop on the same emulated device:
// what UsbHidDevice and KorvaneUsbControl add over hidapi itself.
#include "device_roundtrip.h"
#include "sim_control.h"
#include "usb_hid_find.h"

namespace {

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
    bareRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_BareHidapi);

void BM_UsbHidDevice(benchmark::State &state) {
    handleRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_UsbHidDevice);

void BM_KorvaneUsbControl(benchmark::State &state) {
    executorRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_KorvaneUsbControl);

}  // namespace
