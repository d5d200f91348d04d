// The command executor wired to a device handle: it sends through the
// handle's send_once_package and reads through read_once_package (the 64
// report bytes, or nothing). This is how the device-set test runs commands.
#pragma once

#include "korvane_usb_ctrl.h"
#include "usb_hid.h"

inline KorvaneUsbControl makeHidExecutor(UsbHidDevice &dev,
                                         KorvaneUsbControl::Observer send_meg = {},
                                         KorvaneUsbControl::Observer read_meg = {}) {
    return KorvaneUsbControl(
        [&dev](const Bytes &p) { return dev.send_once_package(p); },
        [&dev](int wait) { return dev.read_once_package(wait).value_or(Bytes{}); },
        std::move(send_meg), std::move(read_meg));
}
