// The same round trips as device_roundtrip_bench.cpp, over the real Linux
// stack: the real hidapi-hidraw against an emulated /dev/hidraw node of the
// umockdev testbed. Run under umockdev-wrapper.

#include "device_roundtrip.h"
#include "umockdev_testbed.h"
#include "usb_hid_find.h"

namespace {

sim::UmockdevTestbed &testbed() {
    static sim::UmockdevTestbed tb;
    return tb;
}

// A mouse whose vendor interface numbers its reports (report id 10).
std::string plugVendorDevice() {
    useOwnLockFolder();
    hid_init();
    auto &bench = testbed().bench();
    bench.removeAll();
    testbed().sync();
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    spec.interfaces[1].collections = {{0xFF00, 0x0001, 10, sim::Role::Vendor, 0}};
    bench.plug(spec);
    testbed().sync();
    for (const auto &r : HidDeviceList::enumerate())
        if (r.usage_page == 0xFF00)
            return r.path;
    return {};
}

void BM_BareHidapiHidraw(benchmark::State &state) {
    bareRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_BareHidapiHidraw)->UseRealTime();

void BM_UsbHidDeviceHidraw(benchmark::State &state) {
    handleRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_UsbHidDeviceHidraw)->UseRealTime();

void BM_KorvaneUsbControlHidraw(benchmark::State &state) {
    executorRoundTrip(state, plugVendorDevice());
}
BENCHMARK(BM_KorvaneUsbControlHidraw)->UseRealTime();

}  // namespace
